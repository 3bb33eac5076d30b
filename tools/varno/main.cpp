// varno: learn classifiers from marked images and read text or find parts from the shell.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "RunState.h"
#include "ToolError.h"
#include "studio/StudioCommand.h"

#ifndef VARNO_TOOL_VERSION
// Used when the build defines no version.
#define VARNO_TOOL_VERSION "0"
#endif

int main(int argc, char** argv) {
    using namespace varnotool;
    CLI::App app{"varno: trainable pattern recognition in grey images, from the shell"};
    app.set_version_flag("--version", std::string("varno ") + VARNO_TOOL_VERSION);
    // Exactly one subcommand is required, and CLI11 reports none or several as a parse error.
    app.require_subcommand(1);
    app.footer("Exit codes: 0 something found, 1 nothing found, 2 an error (each failing input on its own line).\n"
               "Run 'varno COMMAND --help' for a command's options and an example.");
    RunState state;
    AddLearnCommand(app, state);
    AddReadCommand(app, state);
    AddSearchCommand(app, state);
    AddCheckCommand(app, state);
    AddInfoCommand(app, state);
    AddExportCommand(app, state);
    AddFilterCommand(app, state);
    AddCorrelateCommand(app, state);
    AddStudioCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // prints help, the version or the error
        // Help and --version exit 0. Any real parse error is mapped to the tool's error code 2.
        return code == 0 ? 0 : 2;
    } catch (const ToolError& e) {
        // Errors thrown from a subcommand's callback, such as a model that will not load, are
        // printed in the FILE: form and give exit code 2.
        state.Fail(e.what());
    } catch (const std::exception& e) {
        state.Fail(e.what());
    }
    // An image with hits plus a failing one still exits 2, since failure outranks found.
    return state.ExitCode();
}
