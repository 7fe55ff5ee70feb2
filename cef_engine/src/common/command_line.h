// The engine's command line: program, switches in order, arguments.
#ifndef ORVCEF_COMMON_COMMAND_LINE_H_
#define ORVCEF_COMMON_COMMAND_LINE_H_

#include <map>
#include <string>
#include <vector>

#include "include/cef_command_line.h"

namespace orvcef {

class CommandLineImpl : public CefCommandLine {
public:
    CommandLineImpl() = default;

    void SetReadOnly(bool read_only) { read_only_ = read_only; }

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return read_only_; }
    CefRefPtr<CefCommandLine> Copy() override;
    void InitFromArgv(int argc, const char *const *argv) override;
    void InitFromString(const CefString &command_line) override;
    void Reset() override;
    void GetArgv(std::vector<CefString> &argv) override;
    CefString GetCommandLineString() override;
    CefString GetProgram() override { return program_; }
    void SetProgram(const CefString &program) override;
    bool HasSwitches() override { return !switches_.empty(); }
    bool HasSwitch(const CefString &name) override;
    CefString GetSwitchValue(const CefString &name) override;
    void GetSwitches(SwitchMap &switches) override;
    void AppendSwitch(const CefString &name) override;
    void AppendSwitchWithValue(const CefString &name, const CefString &value) override;
    bool HasArguments() override { return !arguments_.empty(); }
    void GetArguments(ArgumentList &arguments) override;
    void AppendArgument(const CefString &argument) override;
    void PrependWrapper(const CefString &wrapper) override;

private:
    // Appends the switch |name| ("--name", "-name" or "name") to argv, with
    // "=value" unless |value| is empty, and makes |value| the name's value.
    void AddSwitch(const std::string &name, const std::string &value);
    void ParseArguments(const std::vector<std::string> &args);

    bool read_only_ = false;
    std::string program_;
    std::vector<std::string> wrapper_;
    // The switches as argv carries them, every append included, in order.
    std::vector<std::string> switch_argv_;
    // One value per name: the last one appended.
    std::map<std::string, std::string> switches_;
    std::vector<std::string> arguments_;
    IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// The process's command line, set by CefExecuteProcess.
void SetGlobalCommandLine(CefRefPtr<CommandLineImpl> command_line);

}  // namespace orvcef

#endif  // ORVCEF_COMMON_COMMAND_LINE_H_
