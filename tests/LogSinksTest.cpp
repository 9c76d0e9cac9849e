#include "host/standalone/LogSinks.h"
#include "tests/support/Pattern.h"
#include "tests/support/Test.h"
#include "tests/support/Threads.h"

using LoggingUtilities::ELogLevel;
using standalone::redact;
using standalone::StandardErrorLog;

namespace {

using namespace std::string_view_literals;

struct LogCase {
    std::string_view line;
    std::string_view kept;
};

void expectRedacted(std::initializer_list<LogCase> cases) {
    for (const auto& each : cases) {
        EXPECT_EQ(redact(each.line), each.kept) << each.line;
    }
}

TEST(LogSinks, HidesSecrets) {
    expectRedacted({
        // The rest of the line, whatever its content.
        {"Refreshing, rtoken = 1//0abc.", "Refreshing, rtoken = 1//0…."},
        {"rtoken = a,b c.d. e=f..", "rtoken = a,b …."},
        {"rtoken = abcd.", "rtoken = …."},
        {"rtoken = abcde", "rtoken = abcd…"},
        {"rtoken = .", "rtoken = ."},
        {"rtoken = äöüßx.", "rtoken = äöüß…."},
        {"rtoken = äöüß.", "rtoken = …."},
        {"code=12345 rtoken = rtoken = abc.", "code=1234… rtoken = rtok…."},
        // Forms and queries.
        {"client_secret=hunter2&a=b", "client_secret=…&a=b"},
        {"a=b&password=hunter2", "a=b&password=…"},
        {"POST refresh_token=abcdef&code=&x", "POST refresh_token=abcd…&code=&x"},
        {"https://a.test/cb?code=abc,def;g&state=s", "https://a.test/cb?code=abc,…&state=s"},
        {"code_verifier=abcdef&code_challenge=abcdef", "code_verifier=abcd…&code_challenge=abcdef"},
        {"Access_Token = abcdef, done", "Access_Token = abcd… done"},
        {"to=%2Fcb%3Fcode%3Dabcdef%26x", "to=%2Fcb%3Fcode%3Dabcd…"},
        {"old_password=hunter2", "old_password=…"},
        {"url = https://ada:hunter2@a.test:1/c, x", "url = https://ada:…@a.test:1/c, x"},
        {"http://a:b@c:d@e http://a.test:1/b@c", "http://a:…@e http://a.test:1/b@c"},
        // JSON, plain and within a string.
        {R"({"access_token":"abcdef","expires_in":3600})",
         R"({"access_token":"abcd…","expires_in":3600})"},
        {R"({ "id_token" : "ab\"cd\\ef" , "x":"y"})", R"({ "id_token" : "ab\"…" , "x":"y"})"},
        {R"("{\"client_secret\":\"a\\\"b\",\"x\":1}")", R"("{\"client_secret\":\"…\",\"x\":1}")"},
        {R"({"password":"a b,c}d)", R"({"password":"…)"},
        {R"({"code":4711471147,"x":[1]})", R"({"code":4711…,"x":[1]})"},
        {R"({'refresh_token': 'it"s one'})", R"({'refresh_token': 'it"s…'})"},
        {"%7B%22access_token%22%3A%22abcdef%22%7D", "%7B%22access_token%22%3A%22abcd…%22%7D"},
        // Headers and web tokens.
        {"Authorization: Bearer xyz", "Authorization: Bearer …"},
        {"authorization: bearer  a.b~c+/d=, next", "authorization: bearer  a.b~… next"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic dXNl…"},
        {"got eyJ_-bGci.e_J-zdWIi.c2_l-n, stored", "got eyJ_…, stored"},
        {"xeyJhbGci.eyJzdWIi.c2ln", "xeyJh…"},
        {"eyJa..b.c.d:eyJa.b.", "eyJa…:eyJa…"},
        // Not secrets.
        {"error_code=12345 status code: 12345 code 12345",
         "error_code=12345 status code: 12345 code 12345"},
        {R"({"token_type":"Bearer","x":1})", R"({"token_type":"Bearer","x":1})"},
        {"grant_type=authorization_code&response_type=code id_token&x",
         "grant_type=authorization_code&response_type=code id_token&x"},
        {"eyJhbGci.eyJzdWIi", "eyJhbGci.eyJzdWIi"},
        {"", ""},
    });
}

TEST(LogSinks, EscapesWhatControlsATerminal) {
    expectRedacted({
        {"a\nb\r\tc\x1b[31m\x7f\0d"sv, R"(a\nb\x0d\x09c\x1b[31m\x7f\x00d)"},
        // NOLINTNEXTLINE(misc-misleading-bidirectional): misleading characters are the subject here
        {"\u009b31m \u0085 \u2028 \u202e \u2066 \u200f \u061c",
         R"(\u009b31m \u0085 \u2028 \u202e \u2066 \u200f \u061c)"},
        {"\x9b\xc3 \xed\xa0\x80 \xf0\x9f", R"(\x9b\xc3 \xed\xa0\x80 \xf0\x9f)"},
        {"Zoë \U0001F600 \\n", "Zoë \U0001F600 \\n"},
        {"rtoken = \nabcdef.", "rtoken = \\nabc…."},
        {"code=ab\ncode=abcdef", "code=…\\ncode=abcd…"},
    });
}

TEST(LogSinks, StaysFastOnHostileLines) {
    for (const std::string piece : {"eyJ", "code", "code\"", "code=\\", R"("code":"\")", "bearer ",
                                    "%22", "code ", "rtoken = "}) {
        const std::string line = test::repeated(piece, (1U << 18U) / piece.size());
        const auto begin = std::chrono::steady_clock::now();
        redact(line);
        // A line of this size takes some milliseconds; in quadratic time it would take minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << piece;
    }
}

TEST(LogSinks, WritesWholeLinesOfTheWantedLevels) {
    testing::internal::CaptureStderr();
    {
        StandardErrorLog log(ELogLevel::Warning);
        log.write(ELogLevel::Flow, L"too low");
        log.write(ELogLevel::Detail, L"too low");
        test::onThreads(2, [&log](int number) {
            const auto level = number == 0 ? ELogLevel::Warning : ELogLevel::Error;
            for (int i = 0; i < 100; ++i) {
                log.write(level, CString(CString::String{0xD800}) + L" {} %s\u00e4 password=x\n.");
            }
        });
    }
    std::istringstream written(testing::internal::GetCapturedStderr());
    int lines = 0;
    for (std::string line; std::getline(written, line); ++lines) {
        EXPECT_THAT(line, test::MatchesPattern(R"(20.*T.*:.* (warning|error): )"
                                               "\uFFFD \\{\\} %s\u00e4 password=\u2026\\\\n\\."));
    }
    EXPECT_EQ(lines, 200);
}

}  // namespace
