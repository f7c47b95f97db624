/*
 * Runs a real Caddy in a temporary directory and sends it requests with curl, so that tests have a
 * genuine JSON access log to read. The constructor returns once the server answers, or throws, so
 * requests can follow at once. Requests and log meet only in the file at log_path_: Caddy writes
 * it, and the reading methods load it afresh on each call. An entry may land after curl has its
 * answer, so wait for the expected number of lines before reading them.
 */
#include "tests/support/caddy_server.hpp"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fixtures {

CaddyServer::CaddyServer(const Options& options) : dir_("caddy") {
    namespace fs = std::filesystem;
    const std::string www = dir_ / "www";
    fs::create_directories(www);
    // With the newline the file is exactly 1000 bytes, a round size to look for in the log.
    write_file(www + "/static.txt", std::string(999, 'x') + "\n");
    log_path_ = dir_ / "access.log";
    std::string encoder;
    if (!options.time_format.empty()) encoder += "      time_format " + options.time_format + "\n";
    if (!options.duration_format.empty()) encoder += "      duration_format " + options.duration_format + "\n";
    // With neither format set the string stays empty and "format json" gets no block.
    if (!encoder.empty()) encoder = " {\n" + encoder + "    }";

    // Another process can take the free port before Caddy binds it, so each attempt picks a new
    // port and rewrites the Caddyfile.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        const std::string p = std::to_string(port_);
        write_file(dir_ / "Caddyfile",
                   "{\n  admin off\n  auto_https off\n  http_port " + p + "\n  storage file_system " + dir_.path() +
                       "/storage\n}\n"
                       // Site addresses carry no port: with one, Caddy 2.6 sends the access log to stdout.
                       "http://alpha.test, http://beta.test, http://gamma.test {\n"
                       "  bind 127.0.0.1\n"
                       "  log {\n    output file " +
                       log_path_ + " {\n      roll_disabled\n    }\n    format json" + encoder +
                       "\n  }\n"
                       "  root * " +
                       www +
                       "\n"
                       "  handle /old {\n    redir * / 301\n  }\n"
                       "  handle /boom {\n    respond \"boom\" 500\n  }\n"
                       "  handle /missing {\n    respond \"missing\" 404\n  }\n"
                       "  handle / {\n    respond \"hello\" 200\n  }\n"
                       "  handle {\n    file_server\n  }\n"
                       "}\n");
        caddy_ = BackgroundProcess(
            {"caddy", "run", "--adapter", "caddyfile", "--config", dir_ / "Caddyfile"},
            {.env = {{"HOME", dir_.path()}, {"XDG_DATA_HOME", dir_ / "data"}, {"XDG_CONFIG_HOME", dir_ / "config"}}},
            dir_ / "caddy.out");
        const bool up = wait_until(
            [&] {
                // Ends the wait early when Caddy has exited, which is why running() is asked again
                // below.
                if (!caddy_.running()) return true;
                // Without -f curl exits with 0 on any HTTP status, so any answer at all counts as
                // up.
                return run({"curl", "-s", "-o", "/dev/null", "-H", "Host: probe.invalid",
                            "http://127.0.0.1:" + p + "/"},
                           {.timeout = std::chrono::seconds(5)})
                           .exit_code == 0;
            },
            std::chrono::seconds(15));
        if (up && caddy_.running()) return;
        caddy_.stop();
    }
    throw std::runtime_error("caddy did not start: " + read_file(dir_ / "caddy.out"));
}

CaddyServer::~CaddyServer() = default;

// Returns the HTTP status. The body is discarded, so the code is all that stdout holds, and
// redirects aren't followed: /old gives 301.
int CaddyServer::get(const std::string& host, const std::string& path_and_query,
                     const std::string& extra_header) const {
    std::vector<std::string> argv = {"curl", "-s",           "--path-as-is", "-o",           "/dev/null",
                                     "-w",   "%{http_code}", "-H",           "Host: " + host};
    if (!extra_header.empty()) {
        argv.push_back("-H");
        argv.push_back(extra_header);
    }
    argv.push_back("http://127.0.0.1:" + std::to_string(port_) + path_and_query);
    return std::stoi(run_ok(argv));
}

std::vector<std::string> CaddyServer::lines() const {
    std::vector<std::string> out;
    // No log file yet counts as no lines.
    if (!std::filesystem::exists(log_path_)) return out;
    std::istringstream in(read_file(log_path_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::size_t CaddyServer::line_count() const { return lines().size(); }

// Waits for at least n lines in the whole log, so earlier requests count too: after 3 logged
// requests, waiting for 2 more means passing 5.
bool CaddyServer::wait_for_lines(std::size_t n, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return line_count() >= n; }, timeout);
}

}  // namespace fixtures
