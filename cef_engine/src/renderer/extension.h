// Script extensions registered with CefRegisterExtension.
#ifndef ORVCEF_RENDERER_EXTENSION_H_
#define ORVCEF_RENDERER_EXTENSION_H_

#include <vector>

namespace orvcef {

// Names of all registered extensions, for a new context's configuration.
std::vector<const char *> RegisteredExtensionNames();
// After the first context exists no more extensions are accepted.
void CloseExtensionRegistration();
// Lets go of the extensions' handlers before the runtime ends.
void ReleaseExtensionHandlers();

}  // namespace orvcef

#endif  // ORVCEF_RENDERER_EXTENSION_H_
