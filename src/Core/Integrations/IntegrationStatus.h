#pragma once

#include <optional>
#include <utility>

// Where an integration's link stands, as its client last learned it.
enum class IntegrationState {
    connected, // the backend holds a working link (the record says whose)
    unknown, // not asked yet
    loading, // a status request is under way and no link was known before it
    disconnected, // signed out, no link, or the last refresh failed while no link was known
    reauthRequired, // the backend holds a link whose authorisation must be renewed
};

// An integration's status: its state and, exactly in `connected`, the link's record.
template <typename Connection> struct IntegrationStatus
{
    IntegrationState state = IntegrationState::unknown;
    std::optional<Connection> connection;

    static IntegrationStatus of(IntegrationState s) { return { s, std::nullopt }; }
    static IntegrationStatus connectedWith(Connection c) { return { IntegrationState::connected, std::move(c) }; }

    bool isConnected() const { return state == IntegrationState::connected; }
    bool operator==(const IntegrationStatus &) const = default;
};
