/*
 * Registers the `studio` subcommand, whose callback runs the whole server in the foreground.
 * RunStudio binds the socket first, so a port of 0 is turned into the real port before anything
 * uses it. It then gives a fresh token, the host and that port to the Guard, builds the Studio
 * over the folder, and installs its handlers. Finally it prints the URL with the token and blocks
 * in listen_after_bind until the server stops.
 */
#include "StudioCommand.h"

#include <cstdio>
#include <memory>
#include <string>

#include <httplib.h>

#include "../ToolError.h"
#include "Studio.h"

namespace varnotool {

namespace {

struct StudioArgs {
    std::string dir;
    int port = 8080;
    std::string host;  // empty: loopback only
};

// Throws ToolError if the address cannot be bound or the server stops with an error; otherwise it
// only returns once the server stops.
void RunStudio(const StudioArgs& a) {
    const std::string address = a.host.empty() ? "127.0.0.1" : a.host;
    httplib::Server server;
    int port = a.port;
    if (port == 0) {
        // bind_to_any_port reports the chosen port, or a negative value on failure.
        port = server.bind_to_any_port(address);
        if (port < 0) throw ToolError(address + ": cannot listen on this address");
    } else if (!server.bind_to_port(address, port)) {
        throw ToolError(address + ":" + std::to_string(port) + ": cannot listen (in use? try --port 0)");
    }
    // The Guard is built after binding, so it sees the port actually in use rather than 0.
    studio::Guard guard(studio::NewToken(), a.host, port);
    studio::Studio studio(a.dir, guard);
    studio.Install(server);
    // A wildcard address cannot be opened in a browser, so the printed URL names loopback instead.
    const std::string shown = address == "0.0.0.0" || address == "::" ? "127.0.0.1" : address;
    std::printf("varno studio: %s\nopen http://%s:%d/?token=%s\n(the token lets only this page change the marks; "
                "Ctrl+C stops)\n",
                studio.Files().Root().c_str(), shown.c_str(), port, guard.Token().c_str());
    // Flushed so the URL is shown before listen_after_bind blocks, even when stdout is buffered,
    // as it is with a pipe.
    std::fflush(stdout);
    if (!server.listen_after_bind()) throw ToolError("the studio's server stopped with an error");
}

}  // namespace

void AddStudioCommand(CLI::App& app) {
    // Shared so that the options can fill it during parsing and the callback, which outlives this
    // function, can read it afterwards.
    auto args = std::make_shared<StudioArgs>();
    CLI::App* c = app.add_subcommand("studio", "Mark, learn and see the finds in the browser, for a folder of images");
    c->add_option("DIR", args->dir, "the folder: its images and the labelme JSON beside each")->required();
    c->add_option("--port", args->port, "port to listen on (0: any free port)")->capture_default_str()->check(CLI::Range(0, 65535));
    c->add_option("--host", args->host,
                  "address to listen on instead of 127.0.0.1 (others on the network can then reach the page; "
                  "they still need the token)");
    c->footer("Example:\n  varno studio photos/\n  then open the printed URL; press ? on the page for its keys.");
    c->callback([args] { RunStudio(*args); });
}

}  // namespace varnotool
