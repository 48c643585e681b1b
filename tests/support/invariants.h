#pragma once

#include "platform/catch_broken_invariant.h"

#include <gmock/gmock.h>

// Expects that the statement breaks an invariant whose message contains the text.
#define EXPECT_BROKEN_INVARIANT(statement, text)                                                                       \
    EXPECT_THAT(::rangeherd::platform::catch_broken_invariant([&] { statement; }),                                     \
                ::testing::Optional(::testing::HasSubstr(text)))
