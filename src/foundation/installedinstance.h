#pragma once

#include <QtGlobal>

// The one instance of T that T::shared() returns, installed by whoever owns it (the application
// shell installs the program's, a test its own) rather than made on first use. T derives from
// InstalledInstance<T>. Main thread only.
template <typename T> class InstalledInstance {
public:
    // The installed instance. Installing one comes first.
    static T &shared()
    {
        if (!installed_)
            qFatal("%s: none is installed", Q_FUNC_INFO);
        return *installed_;
    }

    // Whether one is installed (for users that can do without it).
    static bool isInstalled() { return installed_ != nullptr; }

    // Makes this the instance shared() returns, until another is installed or this one is destroyed.
    void install() { installed_ = static_cast<T *>(this); }

protected:
    InstalledInstance() = default;
    ~InstalledInstance()
    {
        if (installed_ == this)
            installed_ = nullptr;
    }

private:
    static inline T *installed_ = nullptr;
};
