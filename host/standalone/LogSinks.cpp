#include "host/standalone/LogSinks.h"

#include "host/detail/UnsafeText.h"
#include "host/standalone/detail/LogLine.h"

#include <boost/locale/encoding_utf.hpp>
#include <fmt/format.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace standalone {
namespace {

using LoggingUtilities::ELogLevel;

constexpr std::string_view ellipsis = "\u2026";
constexpr auto npos = std::string_view::npos;

enum class Kind : std::uint8_t {
    token,   ///< a member of a form or a JSON object, made by a program
    chosen,  ///< the same, chosen by people: it may be hardly longer than its head
    scheme,  ///< an authorization scheme
};

struct Mark {
    std::string_view name;
    Kind kind;
};

constexpr std::array marks{
    Mark{"access_token", Kind::token},  Mark{"client_secret", Kind::chosen},
    Mark{"code", Kind::token},          Mark{"code_verifier", Kind::token},
    Mark{"id_token", Kind::token},      Mark{"password", Kind::chosen},
    Mark{"refresh_token", Kind::token}, Mark{"bearer", Kind::scheme},
    Mark{"basic", Kind::scheme},
};

/// Where a secret stands in a line.
struct Secret {
    std::size_t begin;
    std::size_t end;
    bool showsHead;
};

bool isAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string abbreviated(std::string_view secret, bool showsHead) {
    constexpr int shown = 4;
    std::size_t head = 0;
    for (int i = 0; i < shown && head < secret.size(); ++i) {
        do {
            ++head;  // whole characters: over the bytes that continue one
        } while (head < secret.size() && (static_cast<unsigned char>(secret[head]) >> 6U) == 0b10);
    }
    return std::string(showsHead && head < secret.size() ? secret.substr(0, head) : "") +
           std::string(ellipsis);
}

/// Finds the secrets of one line from left to right, in linear time whatever the line holds.
class SecretFinder {
public:
    explicit SecretFinder(std::string_view line) : m_line(line) {}

    /// The secret whose mark (its name, its scheme, its own first letters) begins at `at`.
    std::optional<Secret> beginningAt(std::size_t at) {
        for (const auto& mark : marks) {
            auto value = at;
            if (skip(value, mark.name) && (isWordStart(at) || isSecretAsEnding(mark))) {
                if (const auto secret = valueAfter(value, mark.kind)) {
                    return secret;
                }
            }
        }
        const auto password = passwordOfUrlAt(at);
        return password ? password : webTokenAt(at);
    }

private:
    /// `old_password` is secret as well; `error_code` is not.
    static bool isSecretAsEnding(const Mark& mark) {
        return mark.kind != Kind::scheme && mark.name != "code";
    }

    bool isWordStart(std::size_t at) const {
        const bool escapeBefore = at >= 3 && m_line[at - 3] == '%';
        return at == 0 || escapeBefore ||
               !(isAlphanumeric(m_line[at - 1]) || m_line[at - 1] == '_' || m_line[at - 1] == '-');
    }

    bool skip(std::size_t& at, std::string_view text) const {
        const auto there = m_line.substr(at, text.size());
        const bool found = there.size() == text.size() &&
                           std::equal(there.begin(), there.end(), text.begin(),
                                      [](char a, char b) { return lower(a) == lower(b); });
        at += found ? text.size() : 0;
        return found;
    }

    bool skipBlanks(std::size_t& at) const {
        const auto begin = std::exchange(at, firstOrEnd(m_line.find_first_not_of(" \t", at)));
        return at > begin;
    }

    /// A quote as it stands in JSON, in JSON within a string (`\"`), or in a query (`%22`).
    std::string_view skipQuote(std::size_t& at) const {
        auto after = firstOrEnd(m_line.find_first_not_of('\\', at));
        for (const std::string_view quote : {"\"", "'", "%22"}) {
            if (skip(after, quote)) {
                at = after;
                return quote;
            }
        }
        return {};
    }

    bool skipAssignment(std::size_t& at, bool isJson) const {
        skipBlanks(at);
        const bool found =
            skip(at, "=") || skip(at, "%3D") || (isJson && (skip(at, ":") || skip(at, "%3A")));
        skipBlanks(at);
        return found;
    }

    std::optional<Secret> valueAfter(std::size_t at, Kind kind) const {
        const bool isJson = kind != Kind::scheme && !skipQuote(at).empty();
        if (!(kind == Kind::scheme ? skipBlanks(at) : skipAssignment(at, isJson))) {
            return std::nullopt;
        }
        const auto opening = at;
        const auto quote = skipQuote(at);
        const auto* const terminators = isJson ? " \t\r\n\"'<>&,}]" : " \t\r\n\"'<>&";
        const auto end = quote.empty() ? firstOrEnd(m_line.find_first_of(terminators, at))
                                       : closingQuote(quote, at, at - opening - quote.size());
        return end > at ? std::optional(Secret{at, end, kind != Kind::chosen}) : std::nullopt;
    }

    /// A quote behind more backslashes than the opening one had belongs to the value.
    std::size_t closingQuote(std::string_view quote, std::size_t at,
                             std::size_t backslashes) const {
        for (auto end = m_line.find(quote, at); end != npos; end = m_line.find(quote, end + 1)) {
            const auto text = m_line.substr(at, end - at);
            const auto trailing = text.size() - (text.find_last_not_of('\\') + 1);
            if (trailing <= backslashes) {
                return end - trailing;
            }
        }
        return m_line.size();
    }

    /// As in `https://user:password@host/`.
    std::optional<Secret> passwordOfUrlAt(std::size_t at) const {
        if (!skip(at, "://")) {
            return std::nullopt;
        }
        const auto authority = m_line.substr(at, m_line.find_first_of("/?# \t\"'<>", at) - at);
        const auto end = authority.rfind('@');
        const auto colon = authority.find(':');
        return end != npos && colon < end ? std::optional(Secret{at + colon + 1, at + end, false})
                                          : std::nullopt;
    }

    /// A signed or encrypted JSON object: base64url of `{"`, and two dots at least.
    std::optional<Secret> webTokenAt(std::size_t at) {
        if (at < m_noWebTokenBefore || m_line.compare(at, 3, "eyJ") != 0) {
            return std::nullopt;
        }
        std::size_t end = at;
        int dots = 0;
        for (; end < m_line.size() && (isAlphanumeric(m_line[end]) || m_line[end] == '-' ||
                                       m_line[end] == '_' || m_line[end] == '.');
             ++end) {
            dots += m_line[end] == '.' ? 1 : 0;
        }
        if (dots < 2) {
            m_noWebTokenBefore = end;
            return std::nullopt;
        }
        return Secret{at, end, true};
    }

    std::size_t firstOrEnd(std::size_t found) const { return std::min(found, m_line.size()); }

    std::string_view m_line;
    std::size_t m_noWebTokenBefore = 0;
};

std::string withoutMarkedSecrets(std::string_view line) {
    SecretFinder finder(line);
    std::string kept;
    std::size_t done = 0;
    for (std::size_t at = 0; at < line.size();) {
        if (const auto secret = finder.beginningAt(at)) {
            kept += line.substr(done, secret->begin - done);
            kept += abbreviated(line.substr(secret->begin, secret->end - secret->begin),
                                secret->showsHead);
            at = done = secret->end;
        } else {
            ++at;
        }
    }
    return kept.append(line.substr(done));
}

std::string withoutSecrets(std::string_view line) {
    constexpr std::string_view mark = "rtoken = ";
    const auto found = line.find(mark);
    if (found == npos) {
        return withoutMarkedSecrets(line);
    }
    // The value may hold all that ends other values, so it reaches to the sentence's end.
    std::string_view value = line.substr(found + mark.size());
    const bool dot = !value.empty() && value.back() == '.';
    value.remove_suffix(dot ? 1 : 0);
    return withoutMarkedSecrets(line.substr(0, found)) + std::string(mark) +
           (value.empty() ? "" : abbreviated(value, true)) + (dot ? "." : "");
}

std::string escaped(char32_t point) {
    if (point == U'\n') {
        return "\\n";
    }
    return fmt::format(point < 0x80 ? "\\x{:02x}" : "\\u{:04x}", static_cast<unsigned>(point));
}

std::string withoutControls(std::string_view text) {
    return host::detail::replaceUnsafe(
        text, escaped, [](unsigned char byte) { return fmt::format("\\x{:02x}", byte); });
}

struct Level {
    spdlog::level::level_enum colour;
    const char* name;
};

Level levelOf(ELogLevel level) {
    switch (level) {
        case ELogLevel::Flow:
            return {spdlog::level::debug, "flow"};
        case ELogLevel::Detail:
            return {spdlog::level::info, "detail"};
        case ELogLevel::Warning:
            return {spdlog::level::warn, "warning"};
        case ELogLevel::Error:
            break;
    }
    return {spdlog::level::err, "error"};
}

std::shared_ptr<spdlog::logger> makeLogger() {
    auto logger = std::make_shared<spdlog::logger>("", detail::makeErrorSink());
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %^%v%$");
    logger->set_level(spdlog::level::trace);
    return logger;
}

}  // namespace

std::string redact(std::string_view line) {
    return withoutControls(withoutSecrets(line));
}

std::string detail::lineOf(ELogLevel level, const CString& text) {
    return fmt::format("{}: {}", levelOf(level).name,
                       redact(boost::locale::conv::utf_to_utf<char>(text.toWide())));
}

StandardErrorLog::StandardErrorLog(ELogLevel minimum)
    : m_minimum(minimum), m_logger(makeLogger()) {}

void StandardErrorLog::write(ELogLevel level, const CString& line) {
    if (level < m_minimum) {
        return;
    }
    m_logger->log(levelOf(level).colour, detail::lineOf(level, line));
}

}  // namespace standalone
