#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

// Two traps of coroutines under g++ 12, both caught by AddressSanitizer:
//  - an aggregate or a capturing lambda created as a temporary inside a `co_await`
//    expression is destroyed twice (`co_await f(Record{...})`, `co_await runOffLoop([x] {})`):
//    name it first and move it in;
//  - `co_await` inside a condition or a `?:` (`if (!co_await x)`, `c ? co_await a : b`) has
//    miscompiled too: await into a named variable first;
//  - a lambda coroutine's captures live in the closure, not in the coroutine frame: keep the
//    closure alive for as long as the coroutine runs, or pass what it needs as parameters.
