#pragma once

#include <QByteArray>

// The Chromium switches every run of the web player starts with, followed by `existingFlags` (the
// QTWEBENGINE_CHROMIUM_FLAGS the program was started with, which come last so a user's own switches
// win). Chromium is kept from talking to anyone but the pages it shows: no background networking,
// component or safe-browsing updates, sync, crash reports, pings or network device discovery. As
// root, where Chromium refuses to start with its sandbox, the sandbox is off; never otherwise.
QByteArray webPlayerChromiumFlags(const QByteArray &existingFlags, bool runsAsRoot);

// Before the application object and after the windows' graphics interface is chosen: sets
// QTWEBENGINE_CHROMIUM_FLAGS to the switches above for this process and, where the windows draw with
// OpenGL, asks for the context sharing QtWebEngine's views need (QtWebEngine itself loads with the
// first web view). Root means a real user id of 0, the test
// Chromium itself applies; a set-user-id program keeps its sandbox.
void prepareWebPlayer();
