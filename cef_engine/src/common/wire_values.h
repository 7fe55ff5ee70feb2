// Process-message arguments on the wire: a JSON array of typed entries.
#ifndef ORVCEF_COMMON_WIRE_VALUES_H_
#define ORVCEF_COMMON_WIRE_VALUES_H_

#include <nlohmann/json.hpp>
#include <string>

#include "src/common/list_value.h"

namespace orvcef {

nlohmann::json EncodeArguments(const ListValueImpl &list);
// Fills |list|; false with |error| for an entry of unknown type or bad value.
bool DecodeArguments(const nlohmann::json &args, ListValueImpl *list, std::string *error);

}  // namespace orvcef

#endif  // ORVCEF_COMMON_WIRE_VALUES_H_
