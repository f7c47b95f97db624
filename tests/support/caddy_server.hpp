#pragma once
// A private Caddy on 127.0.0.1 (http only, admin off) serving the sites "alpha.test",
// "beta.test" and "gamma.test", with a JSON access log in a temp dir. Routes on every site:
//   /            200 "hello"           /static.txt  200 (a static file of 1000 bytes)
//   /old         301 to /              /missing     404
//   /boom        500                   anything else: 404 from the file server

#include <string>

#include "tests/support/process.hpp"

namespace fixtures {

class CaddyServer {
public:
    // The JSON encoder's settings; empty keeps Caddy's default (unix_seconds_float, seconds).
    struct Options {
        std::string time_format;
        std::string duration_format;
    };

    CaddyServer() : CaddyServer(Options{}) {}
    explicit CaddyServer(const Options& options);
    ~CaddyServer();

    int port() const { return port_; }
    const std::string& log_path() const { return log_path_; }
    const std::string& dir() const { return dir_.path(); }

    // Sends one GET with the given Host header; returns the HTTP status.
    int get(const std::string& host, const std::string& path_and_query, const std::string& extra_header = "") const;
    // Waits until the log holds at least n lines; false on timeout.
    bool wait_for_lines(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::size_t line_count() const;
    // The log's lines in order.
    std::vector<std::string> lines() const;

private:
    TempDir dir_;
    std::string log_path_;
    int port_ = 0;
    BackgroundProcess caddy_;
};

}  // namespace fixtures
