#pragma once
// The blocking half of the connectivity probe, run on the probe's worker
// thread: one GET, "online" iff a well-formed status line of 200-399 comes
// back. Plain http goes over a socket of its own (HTTP/1.1, the status line
// is all it reads); https goes through the engine's libcurl, loaded on first
// use, and is "offline" when libcurl cannot be loaded.
//
// Worker thread; touches no Qt object. Every wait ends at `deadline`, or
// early once `wakeFd` turns readable or `cancelled` is set (the owner gave
// up). Only the name lookup cannot be cut short: the owner's own bound
// covers it. No exception leaves it.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace quira {

struct ProbeRequest {
    bool https = false;
    std::string url;         // the whole address, for libcurl
    std::string host;        // to connect to (the proxy when there is one): a name or an
                             // address, IPv6 without brackets
    std::string port;        // decimal
    std::string hostHeader;  // as sent: "example.org", "[::1]:8080"
    std::string target;      // path and query, "/" at least; the whole address through a proxy
    std::string extraHeaders;  // whole lines ("Proxy-Authorization: ...\r\n"), or empty
    std::chrono::steady_clock::time_point deadline;
};

bool runProbeRequest(const ProbeRequest& request, int wakeFd, const std::atomic<bool>& cancelled);

// What the bytes received so far say: no full status line yet, or a good or
// a bad one. Garbage is told apart as soon as it cannot become "HTTP/", and a
// line that runs on past kMaxStatusLine bytes is bad.
enum class StatusLine { Incomplete, Good, Bad };
inline constexpr std::size_t kMaxStatusLine = 8192;
StatusLine parseStatusLine(std::string_view received);

}  // namespace quira
