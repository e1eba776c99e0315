#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One library the program runs on, with the version found at run time (or, for a library whose
// code is compiled in, the version built with).
struct LibraryVersion {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString version MEMBER version CONSTANT)

public:
    QString name;
    QString version;
    friend bool operator==(const LibraryVersion &, const LibraryVersion &) = default;
};

// The program's name, version, libraries and licence, for --version and the About window. Main
// thread only (the media engine's version is read once, from an engine of its own).
class ProgramInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(QList<LibraryVersion> libraries READ libraries CONSTANT)
    Q_PROPERTY(QString licence READ licence CONSTANT)

public:
    explicit ProgramInfo(QObject *parent = nullptr);

    static QString name();
    static QString version();
    static QString summary();
    static QList<LibraryVersion> libraries();
    static QString licence();
};
