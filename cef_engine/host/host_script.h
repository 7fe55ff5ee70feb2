// Runs a file of host commands against one renderer, printing the exchange.
//
//   # comment
//   browser <id> <main-frame-id>
//   frame <browser> <frame-id> <parent-id> [name]
//   remove-frame <browser> <frame-id>
//   close <browser>
//   html <browser> <frame> <html text | @file | <<END ... END>
//   script <browser> <frame> <script text | @file | <<END ... END>
//   eval <browser> <frame> <code | <<END ... END>
//   focus <browser> <frame> <element-id>
//   blur <browser>
//   send <browser> <name> [arguments: null true false 3 i:3 d:1.5 s:text]
//   calljs <browser> <name> <argument JSON> [frame selector, default -1]
//   native <name> <result JSON>     (a native function that always answers true, result)
//   wait <milliseconds>             (read events for that long)
//   sync                            (round trip: everything before has been handled)
//   quit [exit code]
//
// A last argument "<<WORD" takes the following lines up to a line "WORD";
// "@path" reads a file relative to the script's folder.
#ifndef ORVHOST_HOST_SCRIPT_H_
#define ORVHOST_HOST_SCRIPT_H_

#include <istream>
#include <ostream>
#include <string>

#include "host/renderer_process.h"
#include "host/terminal_peer.h"

namespace orvhost {

class HostScript {
public:
    HostScript(RendererProcess *renderer, TerminalPeer *peer, std::ostream *out)
        : renderer_(renderer), peer_(peer), out_(out) {}

    // Runs every command; stops at the first failure with |error| set
    // ("line N: ...").
    bool Run(std::istream &script, const std::string &base_dir, std::string *error);

private:
    bool Execute(const std::string &command, std::string rest, std::string *error);

    RendererProcess *renderer_;
    TerminalPeer *peer_;
    std::ostream *out_;
    std::string base_dir_;
};

}  // namespace orvhost

#endif  // ORVHOST_HOST_SCRIPT_H_
