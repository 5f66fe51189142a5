/*
 * Pairs the signed-in account with its preferences as one reply that decodes from JSON and
 * compares by value.
 */
#pragma once

#include "Core/Session/BackendPreferences.h"
#include "Core/Session/BackendUser.h"

#include <QJsonObject>

// The reply of "/v1/auth/me".
struct MeResponse
{
    BackendUser user;
    BackendPreferences preferences;

    static MeResponse fromJson(const QJsonObject &o); // throws DecodingError
    bool operator==(const MeResponse &) const = default;
};
