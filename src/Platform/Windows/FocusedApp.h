#pragma once

#include <QString>

#include <memory>
#include <optional>

// The application that has the keyboard focus (the one a paste goes to).
// Main thread only.
class FocusedApp
{
public:
    struct Info
    {
        std::optional<QString> name; // the name a user knows it by
        std::optional<QString> bundleId; // a stable identifier of the application
        bool operator==(const Info &) const = default;
    };

    virtual ~FocusedApp() = default;

    // The process-wide instance: EWMH lookup unless another was installed
    // before first use (see Platform/Seam.h).
    static FocusedApp &shared();
    static void install(std::unique_ptr<FocusedApp> app);

    // Both fields absent when nothing has the focus or it cannot be told.
    virtual Info frontmost() = 0;
};
