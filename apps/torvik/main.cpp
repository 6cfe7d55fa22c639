// torvik: the command-line host of the fire effect. It renders video
// through the filter module, runs the demo, and reads and edits parameter
// files.

#include "Colours.h"
#include "EditCommand.h"
#include "Errors.h"
#include "Ffmpeg.h"
#include "Interruption.h"
#include "ParameterFileCommands.h"
#include "ParameterSettings.h"
#include "RenderCommand.h"
#include "RenderJob.h"
#include "Suggestion.h"

#include "renderer/optimised/VectorLevel.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#ifndef TORVIK_VERSION
// The version used when the build does not define one; it appears in --version and at the head of
// --help.
#define TORVIK_VERSION "0.0.0"
#endif

namespace {

using namespace torvik::cli;

// What was printed must have arrived: a full disk or a failed device under
// standard output fails the command, as any lost output would.
bool flushStandardOutput()
{
    // errno is cleared first so that a value found after the flush belongs to this flush and not
    // to an earlier call; when it stays 0 the message gives no reason.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // ferror also catches an error left by an earlier write to standard output, so a flush that
    // succeeds now still fails the command if output was lost before.
    if (flushed && !std::ferror(stdout))
        return true;
    std::cerr << "torvik: cannot write to standard output"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
    return false;
}

// A whole number of at least `least`: refused with its reason, never capped
// or rounded, and the message names the value rather than a range.
CLI::Validator wholeNumber(std::int64_t least)
{
    // The check returns an empty string to accept the text and a message to refuse it; the text
    // itself is never changed.
    return CLI::Validator(
        [least](std::string& text) -> std::string {
            std::int64_t value = 0;
            // std::from_chars skips no spaces and takes no leading '+', so " 5" and "+5" are
            // refused as not whole numbers, while "-5" parses and then fails the lower bound.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // For example "99999999999999999999" overflows int64_t and is refused as too large,
            // never capped to the maximum.
            if (error == std::errc::result_out_of_range)
                return text + " is too large (at most " + std::to_string(std::numeric_limits<std::int64_t>::max()) +
                       ")";
            // A partial parse such as "12abc" stops before the end and is refused whole, not read
            // as 12.
            if (error != std::errc() || end != text.data() + text.size())
                return "expected a whole number, not \"" + text + "\"";
            // With least 1, "0" gives "expected a whole number of at least 1, not 0".
            if (value < least)
                return "expected a whole number of at least " + std::to_string(least) + ", not " + text;
            return {};
        },
        least > 0 ? "N>=" + std::to_string(least) : "N");
}

void addModuleOption(CLI::App& command, std::optional<std::filesystem::path>& module)
{
    // Shared by render, demo and edit so the option reads the same in each command's help.
    command.add_option("--module", module,
                       "The filter module to use (default: Fl-KORTorvik.prm beside torvik, or where it is installed)");
}

// The first argument that looks like an option but is none of its
// command's (or, before a command, of the program's), with the nearest
// option it may have meant: the parser itself only says that an argument
// was not expected.
std::optional<std::string> unknownOption(const CLI::App& app, const std::vector<CLI::App*>& commands, int argc,
                                         char** argv)
{
    // Scanning starts at the program level and moves into a command at the first argument that
    // names one; after that, a later command name is only a value.
    const CLI::App* command = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // After "--" every argument is positional, so nothing later can be an unknown option.
        if (argument == "--")
            return std::nullopt;
        if (command == &app)
            for (const CLI::App* named : commands)
                if (named->get_name() == argument)
                    command = named;
        // A negative number is a value, not an option.
        if (argument.size() < 2 || argument[0] != '-' || std::isdigit(static_cast<unsigned char>(argument[1])) ||
            argument[1] == '.')
            continue;
        // "--start=250" is looked up as "--start"; an argument without '=' is taken whole.
        const std::string name(argument.substr(0, argument.find('=')));
        std::vector<std::string> names;
        // Only the current command's own options count, so a render option given before the
        // command word is reported as unknown at the program level.
        for (const CLI::Option* option : command->get_options()) {
            for (const std::string& longName : option->get_lnames())
                names.push_back("--" + longName);
            for (const std::string& shortName : option->get_snames())
                names.push_back("-" + shortName);
        }
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        // Without a suggestion, the message says which command the option was given to, as in
        // "unknown option --x for torvik render".
        const std::string where = command == &app ? "" : " for torvik " + command->get_name();
        const std::string suggestion = didYouMean(name, names);
        return "unknown option " + name + (suggestion.empty() ? where : suggestion);
    }
    // No option-like argument was unknown, so the caller prints the parser's own message instead.
    return std::nullopt;
}

// What the commands' options are read into.
struct RenderOptions {
    // The parsed request, completed by runRender from the text fields below.
    RenderRequest request;
    // The --over text; empty means not given, so runRender leaves the request's own value alone.
    std::string over;
    // "pad", "crop" or empty when --even was not given.
    std::string even;
    // The --progress text, turned into a ProgressStyle together with --quiet.
    std::string progress;
    // Set by --help-parameters; run checks it even when parsing failed.
    bool listParameters = false;
};
struct DemoOptions {
    DemoRequest request;
    std::string progress;
};
struct InfoOptions {
    std::filesystem::path file;
    bool json = false;
};
// One object holds every command's options because each command's declare function binds its
// options to fields here before parsing.
struct Options {
    RenderOptions render;
    DemoOptions demo;
    InfoOptions info;
    KeyEdit key;
    EditRequest edit;
};

// --quiet silences the progress line, but a script that asks for its
// progress gets it.
ProgressStyle progressStyle(const std::string& named, bool quiet)
{
    // json wins over --quiet, so a script still gets its progress objects.
    if (named == "json")
        return ProgressStyle::json;
    // An explicit "line" with --quiet still gives none; any other text gives a line.
    return named == "none" || quiet ? ProgressStyle::none : ProgressStyle::line;
}

void declareRenderFiles(CLI::App& render, RenderRequest& request)
{
    // Required positionals: a missing INPUT or OUTPUT is a parse error.
    render.add_option("INPUT", request.input, "A video file, an image, or an image sequence such as shot_%04d.png")
        ->required();
    render
        .add_option("OUTPUT", request.output,
                    "Its extension picks the format: .mov (ProRes 4444 with alpha), .webm (VP9 with alpha),\n"
                    ".mkv (lossless FFV1 with alpha), .mp4 (H.264), .gif (with a palette made for\n"
                    "the clip), .png (the last frame), or a pattern such as out_%04d.png (one RGBA\n"
                    "picture a frame, numbered as the input's frames). Colour: the input's matrix,\n"
                    "primaries, transfer and pixel aspect are kept (BT.709 for HD, BT.601 below\n"
                    "it, where the input does not say). A picture deeper than 8 bits keeps its depth\n"
                    "in H.265, ProRes, FFV1 and PNG; full range, tags, timecode, a phone's turn,\n"
                    "the field order and subtitles are kept where the format can hold them")
        ->required();
    render.add_option("--params", request.params, "Key-framed settings from a parameter file (.tvk)");
    // With extra arguments turned off, each --set takes exactly one NAME=VALUE, so positionals
    // after it are not read as more assignments.
    render
        .add_option("--set", request.assignments,
                    "NAME=VALUE: one parameter for the whole clip (repeatable), such as velocity=80,\n"
                    "glowColor=#ff8000 or glowColor=orange, maskType=contour; see\n"
                    "`torvik render --help-parameters`")
        ->allow_extra_args(false);
}

void declareRenderFrames(CLI::App& render, RenderRequest& request)
{
    render
        .add_option("--start", request.start,
                    "The input frame to start writing at (default 0). The frames before it are\n"
                    "read and rendered, not written, so that the fire is the one a render of the\n"
                    "whole clip shows there: `--start 250 --frames 1 still.png` is frame 250 of\n"
                    "the full render (the time this run-up took is said on standard error)")
        ->check(wholeNumber(0));
    render.add_flag("--no-preroll", request.noPreroll,
                    "Start the fire afresh at --start instead, without the run-up: quicker, but\n"
                    "the flames differ from a render of the whole clip (its parameter file's\n"
                    "keys and the --matte and --over clips still follow the frame numbers)");
    render
        .add_option("--frames", request.frames,
                    "How many frames to render (default: all; a still image makes 5 seconds,\n"
                    "or 1 frame for a .png output)")
        ->check(wholeNumber(1));
    render
        .add_option("--frame-count", request.frameCount,
                    "The clip's last frame number as the effect sees it, to which a parameter\n"
                    "file's keys are fitted (default: the input's last frame, however much of it\n"
                    "is rendered; for a still picture, the last rendered frame)")
        ->check(wholeNumber(0));
}

void declareRenderLayers(CLI::App& render, RenderOptions& options)
{
    RenderRequest& request = options.request;
    // The text is kept as given; runRender copies it into the request only when it is not empty.
    render.add_option("--over", options.over,
                      "Lay the fire over `source` (the input itself), `none` (the flame layer alone),\n"
                      "a colour (#rrggbb, or by name:\n" +
                          colourNames() +
                          ")\n"
                          "or another clip (with a transition: from INPUT to that clip; a shorter clip\n"
                          "holds its last frame). Default: the source for outputs without alpha (.mp4,\n"
                          ".gif), none for the others");
    render.add_option("--matte", request.matte,
                      "A clip or picture whose alpha (or, without alpha, brightness) says where\n"
                      "flames are born, in place of the source's brightness: white burns, black\n"
                      "does not. A transition follows its own edge");
    render.add_flag("--follow-subject", request.followSubject,
                    "Let the fire move with a moving subject (or matte): flames whose birth\n"
                    "place has left the mask die out and are born again where the mask now is.\n"
                    "Off by default, which keeps a still shot's fire exactly as it always was");
    render.add_option("--fps", request.fps,
                      "Frames per second for a still picture or a sequence (default 25), such as\n"
                      "24, 12.5 or 30000/1001; 23.976 (or 23.98), 29.97, 59.94 and 119.88 are the\n"
                      "NTSC rates 24000/1001, 30000/1001, 60000/1001 and 120000/1001, other\n"
                      "decimals are exact. A video keeps each frame's own time (a variable rate\n"
                      "stays variable in .mkv, .mp4, .mov, .webm and .gif); with --fps it is conformed\n"
                      "to that constant rate, each moment showing the frame shown then, with a\n"
                      "warning that says how many frames were dropped or repeated; --start,\n"
                      "--frames and the keys then count frames of that rate");
}

void declareRenderEncoding(CLI::App& render, RenderOptions& options)
{
    RenderRequest& request = options.request;
    render
        .add_option("--quality", request.quality,
                    "0 (best, largest) to 51 (smallest), one scale for every lossy encoder, as\n"
                    "H.264's CRF (default: 18 for H.264 and H.265, about 24 for VP8 and VP9, and\n"
                    "ProRes's own)")
        ->check(CLI::Range(0, 51));
    render.add_option("--codec", request.codec,
                      "The encoder, where the format has a choice: .mov prores_ks or libx264,\n"
                      ".webm libvpx-vp9 or libvpx, .mkv ffv1, libx264 or libvpx-vp9, .mp4 libx264\n"
                      "or libx265 (the first is the default; libx264 keeps no alpha)");
    render
        .add_option("--even", options.even,
                    "pad or crop: make an odd width or height even for encoders that need it\n"
                    "(H.264 and H.265 in 4:2:0), by repeating or dropping the last row or column;\n"
                    "without it such a picture is refused rather than changed")
        ->check(CLI::IsMember({"pad", "crop"}));
    render.add_flag("--no-audio", request.noAudio,
                    "Leave out the sound. By default a video output carries the input's sound\n"
                    "(never that of --over or --matte), trimmed by time to the rendered frames\n"
                    "(from the first one's time to the end of the last): copied where the format\n"
                    "takes its codec, else as AAC (.mp4, .mov), Opus (.webm) or FLAC (.mkv), in\n"
                    "the encoder's nearest channel layout. GIF and PNG outputs have none");
    render.add_flag("--square-pixels", request.squarePixels,
                    "Draw the fire in square pixels on footage whose pixels are not (anamorphic\n"
                    "PAL or NTSC): it is rendered at the display width and scaled back, so that\n"
                    "its flames look as round on screen as on square footage. The output keeps\n"
                    "the input's size and pixel aspect. Default: the fire is drawn in the stored\n"
                    "pixels");
    render.add_flag("--ignore-errors", request.ignoreErrors,
                    "Write what could be decoded of a damaged input (with a warning) rather than fail");
    render
        .add_option("--max-pixels", request.maxPixels,
                    "Refuse pictures larger than this many pixels, before reading them\n"
                    "(default 40000000, about 8K)")
        ->check(wholeNumber(1));
}

void declareRenderReports(CLI::App& render, RenderOptions& options)
{
    RenderRequest& request = options.request;
    // "-y" and "--overwrite" set the same flag.
    render.add_flag("-y,--overwrite", request.overwrite,
                    "Replace an existing output (for a sequence: its frames that this render does\n"
                    "not write are removed)");
    render.add_flag("--quiet", request.quiet, "No progress line and no summary");
    render
        .add_option("--progress", options.progress,
                    "line (the default): a progress line on standard error, when it is a terminal;\n"
                    "json: for scripts, one JSON object a line on standard error, each second\n"
                    "{\"frame\", \"total\", \"fps\", \"secondsLeft\"} and, once the output is in place,\n"
                    "a last one with \"done\": true, \"seconds\" and, after a run-up to --start,\n"
                    "\"runUpSeconds\" (shown with --quiet too);\n"
                    "none: no progress")
        ->check(CLI::IsMember({"line", "json", "none"}));
    render.add_flag("--timing", request.timing,
                    "Report the time spent decoding, rendering and encoding, as shares of the wall time");
    // A flag rather than a command, so it shares render's parse; run handles it before any command
    // runs.
    render.add_flag("--help-parameters", options.listParameters, "List the parameters --set accepts, and stop");
    addModuleOption(render, request.module);
}

void declareRender(CLI::App& render, Options& options)
{
    // Options appear in help in the order they are added, so this order is the help's order for
    // render.
    declareRenderFiles(render, options.render.request);
    declareRenderFrames(render, options.render.request);
    declareRenderLayers(render, options.render);
    declareRenderEncoding(render, options.render);
    declareRenderReports(render, options.render);
}

void runRender(Options& options)
{
    RenderRequest& request = options.render.request;
    // The progress style is worked out before the request is used because it depends on both
    // --progress and --quiet.
    request.progress = progressStyle(options.render.progress, request.quiet);
    if (!options.render.over.empty())
        request.over = options.render.over;
    if (!options.render.even.empty())
        request.evenSize = options.render.even == "pad" ? EvenSize::pad : EvenSize::crop;
    render(request);
}

void declareDemo(CLI::App& demo, Options& options)
{
    DemoRequest& request = options.demo.request;
    demo.add_option("OUTPUT", request.output, "Where to write it (default torvik-demo.mp4)");
    demo.add_flag("-y,--overwrite", request.overwrite, "Replace an existing output");
    demo.add_flag("--quiet", request.quiet, "No progress line and no summary");
    demo.add_option("--progress", options.demo.progress, "line, json or none, as for render")
        ->check(CLI::IsMember({"line", "json", "none"}));
    addModuleOption(demo, request.module);
}

void runDemo(Options& options)
{
    // As for render: --progress json still reports under --quiet.
    options.demo.request.progress = progressStyle(options.demo.progress, options.demo.request.quiet);
    renderDemo(options.demo.request);
}

void declareEdit(CLI::App& edit, Options& options)
{
    EditRequest& request = options.edit;
    edit.add_option("INPUT", request.input, "A video file, an image, or an image sequence")->required();
    edit.add_option("--params", request.params,
                    "The parameter file (.tvk) to start from, if it exists, and to store into on OK");
    edit.add_option("--frame-count", request.frameCount,
                    "The clip's last frame number (default: the input's last frame; 5 seconds for a\n"
                    "still picture)")
        ->check(wholeNumber(0));
    edit.add_flag("--quiet", request.quiet, "Say nothing on closing");
    addModuleOption(edit, request.module);
}

void runEdit(Options& options)
{
    // A stop request means nothing to a dialog: Ctrl-C ends it, and
    // nothing has been written before it closes.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    edit(options.edit);
}

void declareInfo(CLI::App& info, Options& options)
{
    info.add_option("FILE", options.info.file, "The parameter file (.tvk)")->required();
    info.add_flag("--json", options.info.json, "Print it as JSON");
}

// Prints the file as text, or as JSON with --json.
void runInfo(Options& options) { printParameterFile(options.info.file, options.info.json); }

void declareKey(CLI::App& key, Options& options)
{
    KeyEdit& edit = options.key;
    key.add_option("FILE", edit.file, "The parameter file (.tvk)")->required();
    key.add_option("NAME=VALUE", edit.assignments, "Parameters to change, such as velocity=80");
    key.add_option("--frame", edit.frame, "The frame of the key (default 0)")->check(wholeNumber(0));
    key.add_option("--frame-count", edit.frameCount,
                   "The clip's last frame number (a new file's default: 100; an existing file's keys\n"
                   "are fitted to it)")
        ->check(wholeNumber(0));
    // wholeNumber(0) admits 0 here; keeping the key at 0 is left to editParameterFile.
    key.add_option("--remove", edit.remove, "Remove the key at this frame (never the key at 0)")->check(wholeNumber(0));
}

void runKey(Options& options) { editParameterFile(options.key); }

// The commands, in the order help and messages list them: the only place
// their names are written.
struct Command {
    // The word the command is run by, as matched by the parser and refuseUnknownCommand.
    const char* name;
    const char* summary;
    // Binds the command's options to fields of Options before parsing.
    void (*declare)(CLI::App& command, Options& options);
    // Runs the command after a successful parse, reading what declare bound.
    void (*run)(Options& options);
};

// The order here is the order of registration, help and commandList, and run relies on commands[i]
// matching parsers[i].
constexpr Command commands[] = {
    {"render", "Render the fire onto a video, an image or an image sequence", declareRender, runRender},
    {"demo", "Render the built-in title picture burning, for a few seconds", declareDemo, runDemo},
    {"edit",
     "Open the settings dialog on a clip, with its frames in the preview. OK stores the\n"
     "settings in the parameter file given with --params; Cancel changes nothing",
     declareEdit, runEdit},
    {"info", "Show a parameter file: its frame count, dialog frame, clip values and every key", declareInfo, runInfo},
    {"key",
     "Edit a parameter file as the settings dialog does: evaluate at a frame, change the\n"
     "named parameters, store a key there. A missing file is created with one key of defaults",
     declareKey, runKey},
};

std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    for (const Command& command : commands)
        names.emplace_back(command.name);
    return names;
}

// "render, demo, edit, info and key"
std::string commandList()
{
    const std::vector<std::string> names = commandNames();
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// A first argument that is neither an option nor a command is refused
// before the parser, which would say only that it was not expected; true
// when it was.
bool refuseUnknownCommand(const std::string& first)
{
    // No argument, or an option first, is left to the parser, which reports a missing command
    // itself.
    if (first.empty() || first[0] == '-')
        return false;
    const std::vector<std::string> names = commandNames();
    if (std::find(names.begin(), names.end(), first) != names.end())
        return false;
    // An exact match is accepted above, so only a misspelt or foreign word gets here, with a
    // suggestion or the full list.
    const std::string suggestion = didYouMean(first, names);
    std::cerr << "torvik: unknown command \"" << first << "\""
              << (suggestion.empty() ? "; the commands are " + commandList() : suggestion) << "\n"
              << "Run with --help for more information.\n";
    return true;
}

void describeProgram(CLI::App& app)
{
    // --version ends parsing with exit code 0, which run hands to app.exit.
    app.set_version_flag("--version", "torvik " TORVIK_VERSION);
    // Exactly one command must be given.
    app.require_subcommand(1);
    app.get_formatter()->column_width(34);
}

// After the commands, which would each show it too.
constexpr const char* examples =
    "Examples:\n"
    "  $ torvik demo\n"
    "  $ torvik render clip.mp4 burning.mp4\n"
    "  $ torvik render clip.mp4 fire.mov --no-audio\n"
    "  $ torvik render clip.mp4 torch.mp4 --matte torch-matte.mov --follow-subject\n"
    "  $ torvik render clip.mp4 still.png --start 250 --frames 1\n"
    "  $ torvik render title.png title.webm --fps 29.97 --set glowColor=orange --set useGlow=1\n"
    "  $ torvik render clip.mov small.mp4 --codec libx265 --quality 28 --over black\n"
    "  $ torvik render dvd.mpg burning.mp4 --square-pixels\n"
    "  $ torvik render clip.mp4 out.mkv --progress json 2> progress.jsonl\n"
    "  $ torvik key fire.tvk --frame-count 100 velocity=60 useSpark=1\n"
    "  $ torvik info fire.tvk --json\n";

int run(int argc, char** argv)
{
    CLI::App app{"torvik " TORVIK_VERSION ": an animated fire effect for video.\n"
                 "Renders clips through the filter module Fl-KORTorvik.prm, opens its settings dialog\n"
                 "on a clip, and reads and edits its parameter files (.tvk).\n"
                 "Exit status: 0 done, 1 failed, 2 bad usage, 128+N stopped by signal N (130 for\n"
                 "Ctrl-C, 143 for SIGTERM).",
                 "torvik"};
    describeProgram(app);
    Options options;
    std::vector<CLI::App*> parsers;
    for (const Command& command : commands) {
        // parsers keeps the same order as commands, which the dispatch loop and unknownOption
        // depend on.
        parsers.push_back(app.add_subcommand(command.name, command.summary));
        command.declare(*parsers.back(), options);
    }
    app.footer(examples);
    // Only argv[1] is checked, so "torvik --quiet rendr" goes to the parser and gets its message
    // instead.
    if (refuseUnknownCommand(argc > 1 ? argv[1] : ""))
        return exitUsage;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help-parameters needs no files.
        if (!options.render.listParameters) {
            // --help and --version
            if (error.get_exit_code() == 0)
                return app.exit(error);
            // The parser's own message is used only when no unknown option is found in argv.
            const std::optional<std::string> unknown = unknownOption(app, parsers, argc, argv);
            std::cerr << "torvik: " << (unknown ? *unknown : std::string(error.what())) << "\n"
                      << "Run with --help for more information.\n";
            return exitUsage;
        }
    }
    // This check comes before any command runs, so nothing is rendered when the list was asked
    // for.
    if (options.render.listParameters) {
        std::cout << parameterHelp();
        return 0;
    }
    // This runs only once parsing has succeeded and no help, version or list was asked for.
    quietenLibraries();
    // require_subcommand(1) means one parser matched; its command runs with the shared options.
    for (std::size_t i = 0; i < parsers.size(); ++i)
        if (parsers[i]->parsed())
            commands[i].run(options);
    // A command's failure arrives as an exception and is handled in main, so returning here means
    // the command finished.
    return 0;
}

// The renderer's vector level is the one setting read from the
// environment; a value it does not know is a mistake worth stopping for
// here (inside another host the renderer only says so and goes on).
void checkEnvironment()
{
    // An unset variable is not checked; the renderer then picks its own level.
    const char* level = std::getenv("TORVIK_VECTOR_LEVEL");
    // The level's name is checked before any command runs, so a mistake stops the run as a usage
    // error with exit 2.
    if (level != nullptr && !torvik::optimised::vectorLevelNamed(level))
        throw UsageError(std::string("TORVIK_VECTOR_LEVEL=") + level + " is not a vector level; use " +
                         torvik::optimised::vectorLevelNames() + ", or leave it unset for the processor's best");
}

} // namespace

int main(int argc, char** argv)
{
    // Handlers go in first so that a stop during parsing or checking the environment is caught;
    // edit later puts the defaults back.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onStopSignal);
    // Starts as failure so that any exception other than a usage error leaves a failing status.
    int status = exitFailure;
    bool stopped = false;
    try {
        checkEnvironment();
        status = run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "torvik: " << error.what() << "\n";
        status = exitUsage;
    } catch (const std::exception& error) {
        // A stop is no failure of the work: say what stopped it, and exit
        // as the shell expects of a process ended by that signal.
        stopped = stopRequested();
        if (!stopped)
            std::cerr << "torvik: " << error.what() << "\n";
    }
    // A stop is reported only when it ended the work with an exception; a command that returns
    // normally after a signal exits as usual.
    if (const int signal = stopSignal.load(); stopped) {
        std::cerr << "torvik: stopped by "
                  << (signal == SIGINT    ? "Ctrl-C"
                      : signal == SIGTERM ? "SIGTERM"
                                          : "SIGHUP")
                  << "; nothing was written\n";
        // For example SIGINT (2) gives 130, SIGTERM (15) gives 143 and SIGHUP (1) gives 129.
        return 128 + signal;
    }
    // Standard output is flushed on every path except a stop, but only a success is turned into a
    // failure; an earlier failing status is kept as it was.
    if (!flushStandardOutput() && status == 0)
        status = exitFailure;
    return status;
}
