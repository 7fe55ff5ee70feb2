// The orvhost program: options, start of the renderer, the script run.
#ifndef ORVHOST_ORVHOST_APP_H_
#define ORVHOST_ORVHOST_APP_H_

#include <istream>
#include <ostream>

namespace orvhost {

// orvhost [--browser PATH] [--library-dir DIR] [--trace] SCRIPT|-
// Returns 0 when every command succeeded, 1 when one failed, 2 for bad usage.
int RunOrvhost(int argc, char **argv, std::istream &in, std::ostream &out, std::ostream &err);

}  // namespace orvhost

#endif  // ORVHOST_ORVHOST_APP_H_
