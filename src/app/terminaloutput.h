#pragma once

#include <QString>

#include <functional>

// What the player writes to the terminal it was started from.
//
// Quiet by default: the libraries under the player (mpv's decoders and video drivers, the graphics and
// sound stacks, Qt) write diagnostics a user cannot act on, many of them straight to the standard error
// stream. A quiet run keeps that output in the run's library log (libraryLogPath()), so a library's
// crash report is not lost, and names the log on the terminal only when something goes wrong: the log
// cannot be written, or the player dies of a fatal signal. A verbose run (`--verbose` on the command line, or
// TAVRIN_VERBOSE set to anything but 0 in the environment) keeps all of it and adds mpv's log. The program's
// own lines reach the terminal either way.
//
// Main thread only; quietLibraryOutput() before the application object.

// Whether this run is verbose (see above); `argv` as main() receives it.
bool isVerboseRun(int argc, char **argv);

// Where a quiet run keeps what libraries write to the standard error stream:
// tavrin-media-player/output.log under $XDG_STATE_HOME, or under ~/.local/state when that is unset or
// not an absolute path.
QString libraryLogPath();

// Sends what libraries write to the standard error stream into the library log, which this run
// replaces, and drops Qt's debug, info and warning messages (critical and fatal ones still reach the
// terminal). While another player still writes to the log (a launch that hands its file over to the
// running player), this run adds to it instead of wiping it. When the log cannot be opened, the output
// stays on the terminal and one line says why. Returns whether the output goes to the log.
bool quietLibraryOutput();

// Writes one line of the program's own to the terminal, quiet or not.
void writeToTerminal(const QString &line);

// Turns mpv's log into terminal lines: every message of a verbose run, and in a quiet run only the
// one thing a user needs to hear, once: that no audio device could be opened and playback goes on
// without sound.
class EngineLogReporter {
public:
    using Writer = std::function<void(const QString &line)>;

    EngineLogReporter(bool isVerbose, Writer writer);

    // One message of mpv's log: its level ("error", "warn", "info", ...), module prefix and text.
    void report(const QString &level, const QString &prefix, const QString &text);

    // The quiet run's line when the audio output fails.
    static QString noAudioDeviceLine();
    // A verbose run's line naming the video decoder in use: mpv's codec name (`video-format`) and its
    // `hwdec-current` ("no" in software).
    static QString videoDecoderLine(const QString &codec, const QString &hardwareDecoder);

private:
    bool isVerbose_ = false;
    Writer writer_;
    bool hasReportedNoAudio_ = false;
};
