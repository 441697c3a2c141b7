#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

// Two traps of coroutines under g++ 12, both caught by AddressSanitizer:
//  - an aggregate or a capturing lambda created as a temporary inside a `co_await`
//    expression is destroyed twice (`co_await f(Record{...})`, `co_await runOffLoop([x] {})`):
//    name it first and move it in;
//  - `co_await` inside a condition or a `?:` (`if (!co_await x)`, `c ? co_await a : b`) has
//    miscompiled too: await into a named variable first;
//  - a lambda coroutine's captures live in the closure, not in the coroutine frame: keep the
//    closure alive for as long as the coroutine runs, or pass what it needs as parameters.

namespace tarvik {
/// Every asynchronous result of the program is a coroutine of this type, run on the loop.
using boost::asio::awaitable;
}  // namespace tarvik
