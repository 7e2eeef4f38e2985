#pragma once

#include <QObject>

#include <functional>

// One running program per desktop session: the first one owns the session-bus name
// "app.harkwell.macos"; a later launch asks it to come forward and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.harkwell.macos.Application")
public:
    static inline const char *serviceName = "app.harkwell.macos";
    static inline const char *objectPath = "/app/harkwell/macos";

    // `activate` runs when another launch asks this one to come forward.
    explicit SingleInstance(std::function<void()> activate, QObject *parent = nullptr);

    // Takes the name. False when another program holds it; that one was asked to come forward.
    // Without a session bus the program runs alone and this answers true.
    bool claim();

public Q_SLOTS:
    // Called over the bus by a later launch.
    void activate();

private:
    std::function<void()> m_activate;
};
