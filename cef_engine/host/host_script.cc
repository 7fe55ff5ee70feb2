/*
 * Runs a text script, command by command, against a renderer and a peer. Run trims each line,
 * skips blank lines and those starting with "#", gathers heredoc bodies, echoes the command and
 * passes its first word and the rest to Execute. Execute finds the command in a chain of tests and
 * takes the arguments off the rest from left to right. The first command that fails ends the run,
 * and its error text goes back with the number of the line where it began.
 */
#include "host/host_script.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace orvhost {
namespace {

// Splits off the first word of |text|.
std::string NextWord(std::string &text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        text.clear();
        return std::string();
    }
    size_t end = text.find_first_of(" \t", start);
    std::string word =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The remainder keeps its leading blank: " 1 2 main" gives "1" and leaves " 2 main". Only
    // spaces and tabs separate words, so a newline from a heredoc body stays inside a word.
    text = end == std::string::npos ? std::string() : text.substr(end);
    return word;
}

std::string Trim(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

bool ParseInt64(const std::string &word, int64_t *out) {
    if (word.empty())
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    long long value = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be a decimal number: "-3" passes, while "12x" stops at the "x" and
    // fails.
    if (*end != '\0' || errno == ERANGE)
        return false;
    *out = value;
    return true;
}

// Goes through 64 bits so that a value too large for int is refused instead of cut: with a 32-bit
// int, 3000000000 fails.
bool ParseInt(const std::string &word, int *out) {
    int64_t value = 0;
    if (!ParseInt64(word, &value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

bool HostScript::Run(std::istream &script, const std::string &base_dir, std::string *error) {
    base_dir_ = base_dir;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        // Errors name the line the command started on, even after a heredoc has moved the counter
        // on.
        int first_line = number;
        // A final "<<WORD" collects the following lines up to "WORD".
        size_t heredoc = text.rfind("<<");
        // The marker must end the line, consist of capitals and underscores, and start the line or
        // follow a blank. So "a<<B" and "x << 2" stay ordinary text.
        if (heredoc != std::string::npos && heredoc + 2 < text.size() &&
            text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", heredoc + 2) ==
                std::string::npos &&
            (heredoc == 0 || text[heredoc - 1] == ' ' || text[heredoc - 1] == '\t')) {
            std::string word = text.substr(heredoc + 2), body, next;
            bool closed = false;
            while (std::getline(script, next)) {
                ++number;
                if (Trim(next) == word) {
                    closed = true;
                    break;
                }
                // Body lines are kept as read, indentation included; only the comparison with the
                // closing word trims.
                body += next + "\n";
            }
            if (!closed) {
                *error = "line " + std::to_string(first_line) + ": no closing " + word;
                return false;
            }
            // The body replaces the marker: "html 1 2 <<END" becomes "html 1 2 " and the body, so
            // the blank before the marker still ends the last argument.
            text = text.substr(0, heredoc) + body;
            *out_ << "> " << Trim(line) << " (" << (number - first_line - 1) << " lines)\n";
        } else {
            *out_ << "> " << text << "\n";
        }
        std::string rest = text;
        std::string command = NextWord(rest);
        std::string message;
        if (!Execute(command, rest, &message)) {
            *error = "line " + std::to_string(first_line) + ": " + message;
            return false;
        }
        out_->flush();
    }
    return true;
}

bool HostScript::Execute(const std::string &command, std::string rest, std::string *error) {
    // This helper and the next each take one word off the rest, so the order of their calls is the
    // order of the arguments in the script. The && chains below rely on it: a renderer call runs
    // only after its ids have been filled in.
    auto int_arg = [&](int *out, const char *what) {
        if (ParseInt(NextWord(rest), out))
            return true;
        *error = std::string("expected ") + what;
        return false;
    };
    auto id_arg = [&](int64_t *out, const char *what) {
        if (ParseInt64(NextWord(rest), out))
            return true;
        *error = std::string("expected ") + what;
        return false;
    };
    // The rest of the line as text, or the contents of "@file".
    auto text_arg = [&](std::string *out) {
        std::string text = rest;
        size_t start = text.find_first_not_of(" \t");
        text = start == std::string::npos ? std::string() : text.substr(start);
        // Only single-line text can name a file. Each heredoc line ends in a newline, so a body
        // that starts with "@" is taken literally.
        if (!text.empty() && text[0] == '@' && text.find('\n') == std::string::npos) {
            std::string path = Trim(text.substr(1));
            if (!path.empty() && path[0] != '/' && !base_dir_.empty())
                path = base_dir_ + "/" + path;
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                *error = "cannot read " + path;
                return false;
            }
            std::ostringstream content;
            content << file.rdbuf();
            text = content.str();
        }
        *out = text;
        return true;
    };
    // Makes a failed renderer call this command's failure by copying the renderer's own error
    // text.
    auto check = [&](bool ok) {
        if (!ok)
            *error = renderer_->error();
        return ok;
    };

    int browser = 0;
    int64_t frame = 0, parent = 0;
    if (command == "browser") {
        return int_arg(&browser, "browser id") && id_arg(&frame, "main frame id") &&
               check(renderer_->CreateBrowser(browser, frame));
    }
    if (command == "frame") {
        if (!int_arg(&browser, "browser id") || !id_arg(&frame, "frame id") ||
            !id_arg(&parent, "parent frame id"))
            return false;
        // Everything after the ids is passed on as one trimmed text, which may contain blanks or
        // be empty.
        return check(renderer_->CreateFrame(browser, frame, parent, Trim(rest)));
    }
    if (command == "remove-frame") {
        return int_arg(&browser, "browser id") && id_arg(&frame, "frame id") &&
               check(renderer_->RemoveFrame(browser, frame));
    }
    if (command == "close")
        return int_arg(&browser, "browser id") && check(renderer_->DestroyBrowser(browser));
    if (command == "html" || command == "script" || command == "eval") {
        std::string text;
        if (!int_arg(&browser, "browser id") || !id_arg(&frame, "frame id") || !text_arg(&text))
            return false;
        if (command == "html")
            return check(renderer_->LoadHtml(browser, frame, text));
        if (command == "script")
            return check(renderer_->LoadScript(browser, frame, text));
        EvalResult result = renderer_->Eval(browser, frame, text);
        if (!result.ok)
            return check(false);
        if (result.threw)
            *out_ << "! " << result.exception << "\n";
        else
            *out_ << "= " << result.type << ": " << result.value << "\n";
        // An exception thrown by the evaluated code is printed as a result and the script goes on;
        // only a result without ok fails the command.
        return true;
    }
    if (command == "focus") {
        if (!int_arg(&browser, "browser id") || !id_arg(&frame, "frame id"))
            return false;
        std::string element = NextWord(rest);
        if (element.empty()) {
            *error = "expected element id";
            return false;
        }
        return check(renderer_->Focus(browser, frame, element));
    }
    if (command == "blur")
        return int_arg(&browser, "browser id") && check(renderer_->ClearFocus(browser));
    if (command == "send") {
        if (!int_arg(&browser, "browser id"))
            return false;
        std::string name = NextWord(rest);
        if (name.empty()) {
            *error = "expected message name";
            return false;
        }
        std::vector<Value> args;
        // Arguments are split at blanks, so an s:text argument cannot contain a space.
        for (std::string word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
            Value value;
            if (!Value::Parse(word, &value)) {
                *error = "bad argument " + word + " (use null, true, false, 3, i:3, d:1.5, s:text)";
                return false;
            }
            args.push_back(value);
        }
        *out_ << "-> [" << browser << "] " << ProcessMessage{browser, name, args}.ToString()
              << "\n";
        // The message has been printed by now, so the output shows it even when sending fails.
        return check(renderer_->SendProcessMessage(browser, name, args));
    }
    if (command == "calljs") {
        if (!int_arg(&browser, "browser id"))
            return false;
        // The three words are taken in the order written here. The JSON has to be free of blanks:
        // {"a": 1} would be split, and its "1}" would then fail as the frame selector.
        std::string name = NextWord(rest), json = NextWord(rest), selector = NextWord(rest);
        // Stays -1 when the script gives no selector; ClientApp takes a negative selector as the
        // main frame.
        int frame_selector = -1;
        if (name.empty() || json.empty() ||
            (!selector.empty() && !ParseInt(selector, &frame_selector))) {
            *error = "usage: calljs <browser> <name> <argument JSON> [frame selector]";
            return false;
        }
        peer_->CallPageFunction(browser, name, json, frame_selector);
        // The command succeeds once the peer has been asked, whatever the page function does.
        return true;
    }
    if (command == "native") {
        std::string name = NextWord(rest);
        // The result is the whole remainder, so unlike the JSON of calljs it may contain blanks.
        std::string result = Trim(rest);
        if (name.empty() || result.empty()) {
            *error = "usage: native <name> <result JSON>";
            return false;
        }
        // The installed function ignores its argument and gives the same text on each call. It
        // holds its own copy, as the local string ends with this command.
        peer_->SetNativeFunction(
            name, [result](const std::string &) { return std::make_pair(true, result); });
        return true;
    }
    if (command == "wait") {
        int ms = 0;
        if (!int_arg(&ms, "milliseconds") || ms < 0)
            return false;
        renderer_->Pump(Milliseconds(ms));
        return true;
    }
    if (command == "sync")
        return check(renderer_->Ping());
    if (command == "quit") {
        int code = 0;
        // Without a word the exit code stays 0.
        std::string word = NextWord(rest);
        if (!word.empty() && !ParseInt(word, &code)) {
            *error = "expected exit code";
            return false;
        }
        // An empty status means that no exit code was obtained, and the command then fails with
        // the renderer's error. Any status that did arrive counts as success, even one that
        // differs from the requested code.
        std::optional<int> status = renderer_->Quit(code);
        if (!status)
            return check(false);
        *out_ << "renderer exited with " << *status << "\n";
        return true;
    }
    *error = "unknown command \"" + command + "\"";
    return false;
}

}  // namespace orvhost
