#include "fuzz/ReplayedExchange.h"

#include "auth/detail/HttpExchange.h"
#include "host/standalone/ProxySettings.h"
#include "platform/Tasks.h"

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

using web::http::http_response;

std::vector<fuzz::Answer> answers;
std::size_t answered = 0;

/// No task has to wait here: each runs as soon as it is ready, always in the same order.
class OnThisThread final : public Concurrency::scheduler_interface {
public:
    void schedule(Concurrency::TaskProc_t body, void* parameter) override { body(parameter); }
};

http_response responseOf(const fuzz::Answer& answer) {
    http_response response(answer.status);
    response.set_body(answer.body, answer.contentType);
    response._get_impl()->_complete(answer.body.size());
    return response;
}

/// Compares the host of an address from the provider with a user's exceptions.
void chooseProxy(const web::uri& target) {
    static const std::map<std::string, std::string> environment = {
        {"all_proxy", "http://user:secret@proxy.test:3128"},
        {"no_proxy",
         "localhost, .internal.test, id.test:8443, 10.0.0.0/8, [fd00::1]:443, fd00::/8"},
    };
    static const standalone::ProxySettings settings(
        [](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional(found->second);
        });
    settings.proxyFor(target);
}

}  // namespace

namespace fuzz {

void runTasksInline() {
    static const bool once = [] {
        pplx::set_ambient_scheduler(std::make_shared<OnThisThread>());
        return true;
    }();
    static_cast<void>(once);
}

void replay(std::vector<Answer> next) {
    runTasksInline();
    answers = std::move(next);
    answered = 0;
}

Answer answerOf(const std::string& text) {
    Answer answer;
    const std::size_t line = text.find('\n');
    if (line == std::string::npos) {
        answer.body = text;
    } else {
        answer.contentType = text.substr(0, line);
        answer.body = text.substr(line + 1);
    }
    return answer;
}

}  // namespace fuzz

namespace auth::detail {

// Replaces the network. The steps before and after it, and the places where their exceptions come
// out, are those of the real exchange.

Concurrency::task<http_response> HttpExchange::send(
    const HttpRequest& request, const Concurrency::cancellation_token& /*token*/,
    CheckHead checkHead) {  // NOLINT(performance-unnecessary-value-param): as declared
    chooseProxy(request.target);
    const http_response response = responseOf(answers.at(answered++));
    try {
        checkHead(response);
    } catch (...) {
        return Concurrency::task_from_exception<http_response>(std::current_exception());
    }
    return Concurrency::task_from_result(response);
}

}  // namespace auth::detail
