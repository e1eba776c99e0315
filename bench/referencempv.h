#pragma once

// What the picture benchmarks measure with: CPU time, and the references they compare against, the
// same file played by mpv's own window with its default video output (OpenGL, in software on a machine
// without a graphics processor) or with its cheapest one (X11: the picture converted in software into a
// shared-memory image).

#include <QByteArray>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline double seconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system time of this process so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Pointers to `texts`, ended by a null one, as exec and spawn take arguments and environments.
inline std::vector<char *> nullTerminated(std::vector<QByteArray> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct ReferenceRun {
    double cpuSeconds = 0; // user and system time of the mpv process
    double wallSeconds = 0;
};

// mpv's video outputs the benchmarks compare with.
enum class ReferenceOutput {
    openGL, // --vo=gpu --gpu-sw=yes
    x11,    // --vo=x11
};

// Plays `path` to its end in an mpv window of `size`, with `extraOptions` ("name=value", no dashes)
// after the fixed ones; nothing (zeros) when mpv fails to run.
inline ReferenceRun playInReferenceMpv(const QString &path, QSize size, const QStringList &extraOptions = {},
                                       ReferenceOutput output = ReferenceOutput::openGL)
{
    std::vector<QByteArray> argumentTexts = {"mpv", "--no-config"};
    if (output == ReferenceOutput::x11) {
        argumentTexts.push_back("--vo=x11");
    } else {
        argumentTexts.push_back("--vo=gpu");
        argumentTexts.push_back("--gpu-sw=yes");
    }
    argumentTexts.insert(argumentTexts.end(), {"--hwdec=no", "--ao=null", "--no-osc", "--really-quiet",
                                               "--geometry=" + QByteArray::number(size.width()) + "x" +
                                                   QByteArray::number(size.height())});
    for (const QString &option : extraOptions)
        argumentTexts.push_back("--" + option.toLocal8Bit());
    argumentTexts.push_back(path.toLocal8Bit());
    std::vector<char *> argumentPointers = nullTerminated(argumentTexts);
    QElapsedTimer wall;
    wall.start();
    const pid_t child = fork();
    if (child == 0) {
        execvp("mpv", argumentPointers.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mpv failed (is it installed?)\n");
        return {};
    }
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(wall.elapsed()) / 1000.0};
}
