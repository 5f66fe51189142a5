#pragma once

#include "Platform/FocusedApp.h"

// A focused application for tests: returns what it was given and counts the look-ups.
class FakeFocusedApp : public FocusedApp
{
public:
    explicit FakeFocusedApp(Info info = {})
        : m_info(std::move(info))
    {
    }

    Info frontmost() override
    {
        ++m_queries;
        return m_info;
    }

    void setInfo(Info info) { m_info = std::move(info); }
    int queryCount() const { return m_queries; }

private:
    Info m_info;
    int m_queries = 0;
};
