// The engine interface's plain types, in process: strings, counted
// references, list values, process messages and their size as sent, and
// command lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"
#include "wire/channel.h"
#include "wire/message_size.h"

namespace {

// Checks the engine's value types inside the test process, without starting a child. Strings come
// first, because names, list values and command lines are all passed as CefString; then come
// reference counts, the lists that carry a message's arguments, and the size such a message is
// charged when sent. The size tests use the JSON form of the arguments, not CefListValue. The
// command line tests compare the parsed view with the argv rebuilt from it, and the last test runs
// CefExecuteProcess where it must return to its caller.
TEST(CefStringTest, ConvertsBetweenUtf8Utf16AndWide) {
    const std::string text =
        "Orvexa \xE8\x82\xA1\xE7\xA5\xA8 \xF0\x9F\x93\x88";  // CJK and an emoji
    CefString s(text);
    // Length counts UTF-16 units, not bytes or characters: 7 for the name and space, 2 for the CJK
    // characters, 1 for the space and 2 for the emoji.
    EXPECT_EQ(s.length(), 12u);  // the emoji takes a surrogate pair
    EXPECT_EQ(s.ToString(), text);
    // Where wchar_t has 32 bits, the emoji's surrogate pair must merge into one wide character and
    // split again on the way back.
    EXPECT_EQ(CefString(s.ToWString()).ToString(), text);
    EXPECT_EQ(std::string(CefString(L"wide \x4E2D")), "wide \xE4\xB8\xAD");
    // Broken input becomes U+FFFD instead of being dropped or crashing.
    EXPECT_EQ(CefString(std::string("a\xFF"
                                    "b\xE4"))
                  .ToString(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // A high surrogate without its partner is replaced too, and the "x" after it is kept.
    EXPECT_EQ(CefString(u"\xD800x").ToString(), "\xEF\xBF\xBDx");
}

TEST(CefStringTest, OrdersEmptyFirstThenByCodeUnits) {
    EXPECT_LT(CefString(), CefString("a"));
    EXPECT_EQ(CefString(), CefString(""));
    // Plain code unit order, with no regard to case or language: "B" is 0x42 and "a" is 0x61.
    EXPECT_LT(CefString("B"), CefString("a"));
    EXPECT_LT(CefString("ab"), CefString("abc"));
    CefString x("x"), y("y");
    EXPECT_LT(cef_string_utf16_cmp(x.GetStruct(), y.GetStruct()), 0);
    EXPECT_EQ(cef_string_utf16_cmp(x.GetStruct(), CefString("x").GetStruct()), 0);
    std::map<CefString, int> ordered = {{"b", 2}, {"", 0}, {"a", 1}};
    EXPECT_EQ(ordered.begin()->second, 0);
}

// Reports its own destruction through a flag owned by the test, which must outlive the object.
class Counted : public CefBase {
public:
    explicit Counted(bool *destroyed) : destroyed_(destroyed) {}
    ~Counted() override { *destroyed_ = true; }

private:
    bool *destroyed_;
    IMPLEMENT_REFCOUNTING(Counted);
};

TEST(CefRefPtrTest, LastReleaseDestroysAndReportsTrue) {
    bool destroyed = false;
    Counted *object = new Counted(&destroyed);
    // A new object starts at zero references, so this first one is taken by hand. It also keeps
    // the object alive when the smart pointers below go out of scope.
    object->AddRef();
    EXPECT_TRUE(object->HasOneRef());
    {
        CefRefPtr<Counted> a = object;
        CefRefPtr<Counted> b = a;
        EXPECT_FALSE(object->HasOneRef());
        // Moving hands over b's reference and leaves b null. The count is 4 here, one by hand and
        // three taken by the pointers, and falls back to 1 when a and c go.
        CefRefPtr<Counted> c = std::move(b);
        EXPECT_FALSE(b.get());
    }
    EXPECT_TRUE(object->HasOneRef());
    object->AddRef();
    EXPECT_FALSE(object->Release());
    EXPECT_FALSE(destroyed);
    // The count goes from 1 to 0, which deletes the object; from here on only the flag may be
    // read.
    EXPECT_TRUE(object->Release());
    EXPECT_TRUE(destroyed);
}

TEST(CefListValueTest, TypedSlotsAndEmptyValuesForMissingOrOtherTypes) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    EXPECT_TRUE(list->SetString(0, "7"));
    EXPECT_TRUE(list->SetInt(1, 7));
    EXPECT_TRUE(list->SetBool(3, true));  // grows the list; slot 2 stays unset
    EXPECT_EQ(list->GetSize(), 4u);
    EXPECT_EQ(list->GetType(0), VTYPE_STRING);
    EXPECT_EQ(list->GetType(1), VTYPE_INT);
    EXPECT_EQ(list->GetType(2), VTYPE_INVALID);
    EXPECT_EQ(list->GetType(3), VTYPE_BOOL);
    // Slot 0 holds the text "7", but a getter of another type does not parse it and returns its
    // empty value.
    EXPECT_EQ(list->GetInt(0), 0);
    EXPECT_EQ(list->GetString(1).ToString(), "");
    EXPECT_FALSE(list->GetBool(1));
    EXPECT_EQ(list->GetDouble(1), 7.0);  // an int reads as a double
    EXPECT_EQ(list->GetInt(99), 0);
    EXPECT_EQ(list->GetString(99).ToString(), "");
    CefRefPtr<CefListValue> copy = list->Copy();
    EXPECT_TRUE(copy->IsEqual(list));
    // Removing from the copy must leave the original alone; if the two shared their slots, they
    // would still be equal afterwards.
    EXPECT_TRUE(copy->Remove(0));
    EXPECT_FALSE(copy->IsEqual(list));
}

TEST(CefProcessMessageTest, CarriesNameAndArguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("CallCppFunction");
    // GetArgumentList gives access to the message's own list, not a copy, so values set through
    // separate calls add up.
    message->GetArgumentList()->SetString(0, "echo");
    message->GetArgumentList()->SetInt(2, 41);
    EXPECT_EQ(message->GetName().ToString(), "CallCppFunction");
    EXPECT_FALSE(message->IsReadOnly());
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    EXPECT_EQ(copy->GetArgumentList()->GetInt(2), 41);
    EXPECT_EQ(copy->GetArgumentList()->GetString(0).ToString(), "echo");
}

// Turns the rebuilt argv into standard strings, so that a test can compare the whole vector at
// once.
std::vector<std::string> Argv(CefRefPtr<CefCommandLine> command_line) {
    std::vector<CefString> argv;
    command_line->GetArgv(argv);
    std::vector<std::string> out;
    for (const CefString &a : argv)
        out.push_back(a.ToString());
    return out;
}

TEST(MessageSizeTest, CountsAsTheEnginesIpcFromAbove) {
    using orvwire::MessageSize;
    auto text = [](const std::string &v) { return nlohmann::json{{"t", "string"}, {"v", v}}; };
    // 64 for the header, then a length and the bytes padded to 4 for the
    // name and each string, 16 for any other argument.
    EXPECT_EQ(MessageSize("", nlohmann::json::array()), 72u);
    // The name's 3 bytes are padded to 4, which lifts the 72 of an empty message to 76. The text
    // "x" is padded to 4 as well and costs 8 more, hence 12.
    EXPECT_EQ(MessageSize("Big", nlohmann::json::array({text("x")})), 76u + 12u);
    // Bytes count, not characters: one CJK character has 3 bytes, padded to 4, and costs 12 like
    // "x". A null costs 16 although it carries no value.
    EXPECT_EQ(
        MessageSize("Four", nlohmann::json::array(
                                {text("\xE4\xB8\xAD"), {{"t", "int"}, {"v", 1}}, {{"t", "null"}}})),
        76u + 12u + 16u + 16u);
    // Right at the limit: the largest message the engine still carries.
    const uint64_t limit = orvwire::kMaxMessageSize;
    EXPECT_EQ(limit, uint64_t{134217728});
    nlohmann::json at_limit = nlohmann::json::array({text("")});
    // 84 is the 76 for the name "Big" plus the 8 that a text costs before its bytes. The remaining
    // length is a multiple of 4, so no padding pushes the total past the limit.
    at_limit[0]["v"] = std::string(limit - 84, 'x');
    EXPECT_EQ(MessageSize("Big", at_limit), limit);

    // Whatever a message holds, its frame on the channel takes at most six
    // times its size, so a message at the limit always fits a frame.
    nlohmann::json args = nlohmann::json::array();
    // Arguments chosen to make JSON large for their size. A control character such as 0x1f is
    // written as a six-byte escape, which is where the factor six comes from. An empty text takes
    // 21 bytes of JSON against an allowance of 6 times 8, or 48.
    for (const nlohmann::json &arg :
         {text(""), text("\x01"), text(std::string(1000, '\x1f')), text("\"\\"),
          nlohmann::json{{"t", "int"}, {"v", -2147483647 - 1}},
          nlohmann::json{{"t", "double"}, {"v", -1.2345678901234567e-300}},
          nlohmann::json{{"t", "bool"}, {"v", false}}, nlohmann::json{{"t", "null"}}})
        args.push_back(arg);
    const std::string name(5, '\x02');
    nlohmann::json event = {
        {"ev", "message"}, {"browser", -2147483647 - 1}, {"name", name}, {"args", args}};
    EXPECT_LE(event.dump().size(), 6 * MessageSize(name, args));
    // Six times the limit is 805306368 bytes; raising the message limit means checking the frame
    // limit with it.
    EXPECT_GE(uint64_t{orvwire::kMaxFrameSize}, 6 * limit);
}

TEST(CefCommandLineTest, ParsesSwitchesAndKeepsTheirOrder) {
    // A single dash also marks a switch, and a bare "--" ends the switches, so the last entry is a
    // plain argument despite its dashes.
    const char *argv[] = {"orvbrowser", "--type=renderer", "file.html", "--lang=zh-CN", "-v",
                          "--",         "--not-a-switch"};
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(7, argv);
    EXPECT_EQ(command_line->GetProgram().ToString(), "orvbrowser");
    EXPECT_EQ(command_line->GetSwitchValue("type").ToString(), "renderer");
    EXPECT_TRUE(command_line->HasSwitch("v"));
    EXPECT_FALSE(command_line->HasSwitch("not-a-switch"));
    CefCommandLine::ArgumentList arguments;
    command_line->GetArguments(arguments);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[1].ToString(), "--not-a-switch");

    // Switch names are accepted with or without the leading dashes; lookups use the bare name and
    // the rebuilt argv always shows the dashes.
    command_line->AppendSwitch("--enable-npapi");
    command_line->AppendSwitchWithValue("ppapi-flash-path", "PepperFlash\\pepflashplayer.dll");
    EXPECT_TRUE(command_line->HasSwitch("enable-npapi"));
    // The rebuilt argv puts the program first, then the switches in order, then the arguments, so
    // "file.html" moves behind the switches. The "--" separator does not come back.
    EXPECT_EQ(
        Argv(command_line),
        (std::vector<std::string>{
            "orvbrowser", "--type=renderer", "--lang=zh-CN", "-v", "--enable-npapi",
            "--ppapi-flash-path=PepperFlash\\pepflashplayer.dll", "file.html", "--not-a-switch"}));
}

TEST(CefCommandLineTest, AppendingASwitchAgainGrowsArgvAndKeepsTheLastValue) {
    const char *argv[] = {"orvexa.exe", "--disable-gpu", "--lang=en", "page.html"};
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromArgv(4, argv);
    command_line->AppendSwitch("disable-gpu");
    command_line->AppendSwitch("--disable-gpu");
    command_line->AppendSwitchWithValue("lang", "zh-CN");
    command_line->AppendSwitchWithValue("empty", "");
    // Appending never replaces an entry: "--disable-gpu" stands three times and the old
    // "--lang=en" stays. New switches go before "page.html".
    EXPECT_EQ(Argv(command_line),
              (std::vector<std::string>{"orvexa.exe", "--disable-gpu", "--lang=en", "--disable-gpu",
                                        "--disable-gpu", "--lang=zh-CN", "--empty", "page.html"}));
    CefCommandLine::SwitchMap switches;
    command_line->GetSwitches(switches);
    // The map holds one entry per name, here disable-gpu, lang and empty, however often argv
    // repeats them.
    EXPECT_EQ(switches.size(), 3u);
    EXPECT_EQ(command_line->GetSwitchValue("lang").ToString(), "zh-CN");
    EXPECT_TRUE(command_line->HasSwitch("empty"));
    EXPECT_EQ(command_line->GetSwitchValue("empty").ToString(), "");
}

TEST(CefCommandLineTest, InitFromStringHonoursQuotes) {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    // Quotes keep the spaces inside one entry, even when they open in the middle of a switch, and
    // are removed from the value.
    command_line->InitFromString("prog --name=\"two words\" \"an argument\"");
    EXPECT_EQ(command_line->GetSwitchValue("name").ToString(), "two words");
    CefCommandLine::ArgumentList arguments;
    command_line->GetArguments(arguments);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].ToString(), "an argument");
}

TEST(CefExecuteProcessTest, WithoutATypeReturnsMinusOneAndCallsNothing) {
    class App : public CefApp {
    public:
        void OnBeforeCommandLineProcessing(const CefString &, CefRefPtr<CefCommandLine>) override {
            ++calls;
        }
        int calls = 0;

    private:
        IMPLEMENT_REFCOUNTING(App);
    };
    CefRefPtr<App> app = new App();
    char program[] = "orvbrowser";
    char *argv[] = {program, nullptr};
    // Without a --type switch the call returns -1 to its caller instead of running a sub-process.
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(1, argv), app.get(), nullptr), -1);
    EXPECT_EQ(app->calls, 0);
    // Any reference taken on the application during the call must have been given back, leaving
    // the test's own.
    EXPECT_TRUE(app->HasOneRef());
    // The global command line is filled from the arguments passed in, even though no sub-process
    // ran.
    EXPECT_EQ(CefCommandLine::GetGlobalCommandLine()->GetProgram().ToString(), "orvbrowser");
}

}  // namespace
