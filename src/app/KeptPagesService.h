#pragma once

// What the app model uses of the pages kept signed in inside the program.
class KeptPagesService
{
public:
    virtual ~KeptPagesService() = default;
    // Restores the saved pages and starts the manager's tick.
    virtual void start() = 0;
};

// Until pages can be kept: nothing to restore, no tick.
class NoKeptPages final : public KeptPagesService
{
public:
    void start() override { m_started = true; }
    bool started() const { return m_started; }

private:
    bool m_started = false;
};
