/*
 * Parses, edits and writes out a process's command line. Both Init methods reset the object and
 * pass everything after the program to ParseArguments, which sends switches through AddSwitch and
 * keeps the rest as arguments. AddSwitch records each switch twice, as text in argv order and as a
 * value looked up by bare name, and the two records must stay in step. GetArgv joins the parts
 * again, and GetCommandLineString quotes its result. Public methods that change the object do
 * nothing while it is read-only; the private helpers rely on their callers for that check. One
 * shared instance serves as the process's global command line.
 */
#include "src/common/command_line.h"

#include <mutex>

namespace orvcef {
namespace {

// Guards the pointer g_global only, not the contents of the object it refers to.
std::mutex g_global_mutex;
CefRefPtr<CommandLineImpl> g_global;

// Strips one leading "--" or "-" from a switch name.
std::string SwitchKey(const std::string &name) {
    // The longer prefix is tested first; otherwise "--type" would lose one dash and become
    // "-type".
    if (name.rfind("--", 0) == 0)
        return name.substr(2);
    if (name.rfind("-", 0) == 0)
        return name.substr(1);
    return name;
}

std::string Quote(const std::string &arg) {
    // An empty argument must be quoted, or it would vanish between two spaces. Text without blanks
    // or quotes goes out as it is.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    for (char c : arg) {
        // Escapes what InitFromString unescapes: the argument a "b is written as "a \"b".
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

CefRefPtr<CefCommandLine> CommandLineImpl::Copy() {
    // The read-only flag is not copied, so the copy of a read-only command line can be edited.
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
    copy->program_ = program_;
    copy->wrapper_ = wrapper_;
    copy->switch_argv_ = switch_argv_;
    copy->switches_ = switches_;
    copy->arguments_ = arguments_;
    return copy.get();
}

void CommandLineImpl::ParseArguments(const std::vector<std::string> &args) {
    bool switches_done = false;
    for (const std::string &arg : args) {
        // A bare "--" ends the switches: what follows becomes arguments even with a leading dash.
        // A single "-" is an argument too, because of the size test.
        if (!switches_done && arg == "--") {
            switches_done = true;
        } else if (!switches_done && arg.size() > 1 && arg[0] == '-') {
            // Splits at the first "=" only, so "--a=b=c" has the name "--a" and the value "b=c".
            // Without "=", substr takes the whole text as the name.
            size_t eq = arg.find('=');
            AddSwitch(arg.substr(0, eq),
                      eq == std::string::npos ? std::string() : arg.substr(eq + 1));
        } else {
            arguments_.push_back(arg);
        }
    }
}

void CommandLineImpl::InitFromArgv(int argc, const char *const *argv) {
    if (read_only_)
        return;
    Reset();
    if (argc > 0 && argv && argv[0])
        program_ = argv[0];
    std::vector<std::string> args;
    for (int i = 1; i < argc && argv; ++i) {
        // Null entries are skipped, since a std::string cannot be built from a null pointer.
        if (argv[i])
            args.emplace_back(argv[i]);
    }
    ParseArguments(args);
}

void CommandLineImpl::InitFromString(const CefString &command_line) {
    if (read_only_)
        return;
    Reset();
    // Splits on white space; double quotes group, backslash escapes a quote.
    std::vector<std::string> parts;
    std::string text = command_line.ToString(), current;
    // The flag have tells an empty quoted part, which counts as a part, from a run of blanks,
    // which does not.
    bool in_quotes = false, have = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash escapes only a quote or another backslash, inside quotes or out; before
        // other characters it is kept, so C:\dir stays whole.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            current.push_back(text[++i]);
            have = true;
        } else if (c == '"') {
            in_quotes = !in_quotes;
            have = true;
        } else if ((c == ' ' || c == '\t') && !in_quotes) {
            if (have)
                parts.push_back(current);
            current.clear();
            have = false;
        } else {
            current.push_back(c);
            have = true;
        }
    }
    // The last part has no blank after it to close it. An unclosed quote simply runs to the end of
    // the text.
    if (have)
        parts.push_back(current);
    // Blank input leaves the object as Reset left it, and parts.front() needs at least one part.
    if (parts.empty())
        return;
    program_ = parts.front();
    ParseArguments(std::vector<std::string>(parts.begin() + 1, parts.end()));
}

void CommandLineImpl::Reset() {
    if (read_only_)
        return;
    program_.clear();
    wrapper_.clear();
    switch_argv_.clear();
    switches_.clear();
    arguments_.clear();
}

void CommandLineImpl::GetArgv(std::vector<CefString> &argv) {
    argv.clear();
    // Wrapper words precede the program, and switches precede arguments whatever order they came
    // in: "prog a --b" comes out as prog, --b, a.
    for (const std::string &w : wrapper_)
        argv.emplace_back(w);
    // Added even when empty, so the program keeps its position; GetCommandLineString then writes
    // it as "" and InitFromString reads it back as an empty program.
    argv.emplace_back(program_);
    for (const std::string &s : switch_argv_)
        argv.emplace_back(s);
    for (const std::string &a : arguments_)
        argv.emplace_back(a);
}

CefString CommandLineImpl::GetCommandLineString() {
    std::vector<CefString> argv;
    GetArgv(argv);
    std::string out;
    for (const CefString &a : argv) {
        if (!out.empty())
            out += ' ';
        out += Quote(a.ToString());
    }
    return out;
}

void CommandLineImpl::SetProgram(const CefString &program) {
    if (!read_only_)
        program_ = program.ToString();
}

bool CommandLineImpl::HasSwitch(const CefString &name) {
    // The prefix is stripped from the query as it was on storing, so "type", "-type" and "--type"
    // find the same switch.
    return switches_.count(SwitchKey(name.ToString())) != 0;
}

CefString CommandLineImpl::GetSwitchValue(const CefString &name) {
    auto it = switches_.find(SwitchKey(name.ToString()));
    // An absent switch and one without a value both give an empty string; HasSwitch tells them
    // apart.
    return it == switches_.end() ? CefString() : CefString(it->second);
}

void CommandLineImpl::GetSwitches(SwitchMap &switches) {
    switches.clear();
    for (const auto &s : switches_)
        switches[CefString(s.first)] = CefString(s.second);
}

void CommandLineImpl::AddSwitch(const std::string &name, const std::string &value) {
    std::string key = SwitchKey(name);
    // A repeated name overwrites its value here, while the line below adds another argv entry.
    switches_[key] = value;
    // A prefix the caller gave is kept; a bare name gets "--".
    std::string text = key.size() == name.size() ? "--" + name : name;
    // "type" with the value "renderer" becomes "--type=renderer". An empty value leaves out the
    // "=", so "--x=" is written back as "--x".
    switch_argv_.push_back(value.empty() ? text : text + "=" + value);
}

void CommandLineImpl::AppendSwitch(const CefString &name) {
    if (!read_only_)
        AddSwitch(name.ToString(), std::string());
}

void CommandLineImpl::AppendSwitchWithValue(const CefString &name, const CefString &value) {
    if (!read_only_)
        AddSwitch(name.ToString(), value.ToString());
}

void CommandLineImpl::GetArguments(ArgumentList &arguments) {
    arguments.clear();
    for (const std::string &a : arguments_)
        arguments.emplace_back(a);
}

void CommandLineImpl::AppendArgument(const CefString &argument) {
    if (!read_only_)
        arguments_.push_back(argument.ToString());
}

void CommandLineImpl::PrependWrapper(const CefString &wrapper) {
    if (read_only_)
        return;
    std::string text = wrapper.ToString(), part;
    std::vector<std::string> parts;
    // Splits at spaces only; quotes have no special meaning here. The empty check drops repeated
    // spaces.
    for (char c : text) {
        if (c == ' ') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        parts.push_back(part);
    // Goes before earlier wrappers but keeps its own word order: prepending "b" and then "a x"
    // gives a, x, b.
    wrapper_.insert(wrapper_.begin(), parts.begin(), parts.end());
}

void SetGlobalCommandLine(CefRefPtr<CommandLineImpl> command_line) {
    std::lock_guard<std::mutex> lock(g_global_mutex);
    g_global = command_line;
}

}  // namespace orvcef

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
    return new orvcef::CommandLineImpl();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
    std::lock_guard<std::mutex> lock(orvcef::g_global_mutex);
    // The returned reference is taken while the lock is still held, so a concurrent
    // SetGlobalCommandLine cannot release the object in between. Null until a command line has
    // been set.
    return orvcef::g_global.get();
}
