#pragma once

// Asks the user to let the program read pages of the running browsers.
class BrowserAccess
{
public:
    virtual ~BrowserAccess() = default;
    // Returns at once; does nothing while the screen is locked.
    virtual void requestAccess() = 0;
};

// Until pages are read from browsers: there is nothing to ask for. Counts the requests.
class NoBrowserAccess final : public BrowserAccess
{
public:
    void requestAccess() override { ++m_requests; }
    int requests() const { return m_requests; }

private:
    int m_requests = 0;
};
