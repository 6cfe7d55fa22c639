// torvik: the command-line host of the fire effect. It renders video
// through the filter module, runs the demo, and reads and edits parameter
// files.

#include "EditCommand.h"
#include "Errors.h"
#include "Ffmpeg.h"
#include "ParameterFileCommands.h"
#include "ParameterSettings.h"
#include "RenderCommand.h"
#include "RenderJob.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>

#ifndef TORVIK_VERSION
#define TORVIK_VERSION "0.0.0"
#endif

namespace {

using namespace torvik::cli;

extern "C" void onSignal(int) { requestStop(); }

void addModuleOption(CLI::App& command, std::optional<std::filesystem::path>& module)
{
    command.add_option("--module", module,
                       "The filter module to use (default: Fl-KORTorvik.prm beside torvik, or where it is installed)");
}

int run(int argc, char** argv)
{
    CLI::App app{"torvik " TORVIK_VERSION ": an animated fire effect for video.\n"
                 "Renders clips through the filter module Fl-KORTorvik.prm, opens its settings dialog\n"
                 "on a clip, and reads and edits its parameter files (.tvk).\n"
                 "Exit status: 0 done, 1 failed, 2 bad usage.",
                 "torvik"};
    app.set_version_flag("--version", "torvik " TORVIK_VERSION);
    app.require_subcommand(1);
    app.get_formatter()->column_width(34);

    RenderRequest renderRequest;
    std::string over;
    CLI::App* render = app.add_subcommand("render", "Render the fire onto a video, an image or an image sequence");
    render
        ->add_option("INPUT", renderRequest.input, "A video file, an image, or an image sequence such as shot_%04d.png")
        ->required();
    render
        ->add_option("OUTPUT", renderRequest.output,
                     "Its extension picks the format: .mov (ProRes 4444 with alpha), .webm (VP9 with alpha),\n"
                     ".mkv (lossless FFV1 with alpha), .mp4 (H.264), .gif, .png (the last frame), or\n"
                     "a pattern such as out_%04d.png (one RGBA picture a frame, numbered from 0)")
        ->required();
    render->add_option("--params", renderRequest.params, "Key-framed settings from a parameter file (.tvk)");
    render
        ->add_option("--set", renderRequest.assignments,
                     "NAME=VALUE: one parameter for the whole clip (repeatable), such as velocity=80,\n"
                     "glowColor=#ff8000, maskType=contour; see `torvik render --help-parameters`")
        ->allow_extra_args(false);
    render->add_option("--start", renderRequest.start, "The input frame to start at (default 0)")
        ->check(CLI::NonNegativeNumber);
    render
        ->add_option("--frames", renderRequest.frames,
                     "How many frames to render (default: all; a still image makes 5 seconds,\n"
                     "or 1 frame for a .png output)")
        ->check(CLI::PositiveNumber);
    render
        ->add_option("--frame-count", renderRequest.frameCount,
                     "The clip's last frame number as the effect sees it, to which a parameter\n"
                     "file's keys are fitted (default: the last rendered frame)")
        ->check(CLI::NonNegativeNumber);
    render->add_option("--over", over,
                       "Lay the fire over `source` (the input itself), a colour (#rrggbb, black, white...)\n"
                       "or another clip (with a transition: from INPUT to that clip). Outputs without\n"
                       "alpha (.mp4, .gif) are laid over black unless this says otherwise");
    render->add_flag("-y,--overwrite", renderRequest.overwrite, "Replace an existing output");
    render->add_flag("--quiet", renderRequest.quiet, "No progress line and no summary");
    render->add_flag("--timing", renderRequest.timing,
                     "Report the time spent decoding, rendering and encoding, as shares of the wall time");
    bool listParameters = false;
    render->add_flag("--help-parameters", listParameters, "List the parameters --set accepts, and stop");
    addModuleOption(*render, renderRequest.module);

    DemoRequest demoRequest;
    CLI::App* demo = app.add_subcommand("demo", "Render the built-in title picture burning, for a few seconds");
    demo->add_option("OUTPUT", demoRequest.output, "Where to write it (default torvik-demo.mp4)");
    demo->add_flag("-y,--overwrite", demoRequest.overwrite, "Replace an existing output");
    demo->add_flag("--quiet", demoRequest.quiet, "No progress line and no summary");
    addModuleOption(*demo, demoRequest.module);

    std::filesystem::path infoFile;
    bool json = false;
    CLI::App* info =
        app.add_subcommand("info", "Show a parameter file: its frame count, dialog frame, clip values and every key");
    info->add_option("FILE", infoFile, "The parameter file (.tvk)")->required();
    info->add_flag("--json", json, "Print it as JSON");

    KeyEdit keyEdit;
    CLI::App* key = app.add_subcommand(
        "key", "Edit a parameter file as the settings dialog does: evaluate at a frame, change the\n"
               "named parameters, store a key there. A missing file is created with one key of defaults");
    key->add_option("FILE", keyEdit.file, "The parameter file (.tvk)")->required();
    key->add_option("NAME=VALUE", keyEdit.assignments, "Parameters to change, such as velocity=80");
    key->add_option("--frame", keyEdit.frame, "The frame of the key (default 0)")->check(CLI::NonNegativeNumber);
    key->add_option("--frame-count", keyEdit.frameCount,
                    "The clip's last frame number (a new file's default: 100; an existing file's keys\n"
                    "are fitted to it)")
        ->check(CLI::NonNegativeNumber);
    key->add_option("--remove", keyEdit.remove, "Remove the key at this frame (never the key at 0)")
        ->check(CLI::NonNegativeNumber);

    EditRequest editRequest;
    CLI::App* editCommand =
        app.add_subcommand("edit", "Open the settings dialog on a clip, with its frames in the preview. OK stores the\n"
                                   "settings in the parameter file given with --params; Cancel changes nothing");
    editCommand->add_option("INPUT", editRequest.input, "A video file, an image, or an image sequence")->required();
    editCommand->add_option("--params", editRequest.params,
                            "The parameter file (.tvk) to start from, if it exists, and to store into on OK");
    editCommand
        ->add_option("--frame-count", editRequest.frameCount,
                     "The clip's last frame number (default: the input's last frame; 5 seconds for a\n"
                     "still picture)")
        ->check(CLI::NonNegativeNumber);
    editCommand->add_flag("--quiet", editRequest.quiet, "Say nothing on closing");
    addModuleOption(*editCommand, editRequest.module);

    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "render" && first != "demo" && first != "info" &&
        first != "key" && first != "edit") {
        std::cerr << "torvik: unknown command \"" << first << "\"; the commands are render, demo, edit, info and key\n"
                  << "Run with --help for more information.\n";
        return exitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (render->parsed() && listParameters) {
            std::cout << parameterHelp();
            return 0;
        }
        const int code = app.exit(error);
        return code == 0 ? 0 : exitUsage;
    }
    if (listParameters) {
        std::cout << parameterHelp();
        return 0;
    }

    quietenLibraries();
    if (render->parsed()) {
        if (!over.empty())
            renderRequest.over = over;
        torvik::cli::render(renderRequest);
    } else if (demo->parsed()) {
        renderDemo(demoRequest);
    } else if (info->parsed()) {
        printParameterFile(infoFile, json);
    } else if (key->parsed()) {
        editParameterFile(keyEdit);
    } else if (editCommand->parsed()) {
        // A stop request means nothing to a dialog: Ctrl-C ends it, and
        // nothing has been written before it closes.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        edit(editRequest);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "torvik: " << error.what() << "\n";
        return exitUsage;
    } catch (const std::exception& error) {
        std::cerr << "torvik: " << error.what() << "\n";
        return exitFailure;
    }
}
