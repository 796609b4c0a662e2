#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <variant>

namespace platform {

// How a call of this layer fails, one way for each case:
// - It throws Error (error.h) where the failure ends what the user asked for and the default
//   error display shows it: the message is the one the user reads ("Cannot open file ...").
// - It returns a Result where the caller decides what a failure means: it words its own message
//   around the reason ("Unable to write to ..."), tries another way, or goes on without.
// - std::optional only for something that may be absent while nothing failed: a key the file
//   does not hold, a dialog the user cancelled.
// - bool only for a question (fileExists, isReadOnly), never for whether a call worked.
// No -1, no errno and no out-parameter tells a failure. Result is [[nodiscard]] itself, so no
// caller drops a failure unseen; a caller that may ignore one says so with a (void) cast.

// Why a call failed: the system's reason or the layer's own words, for the "%s" of the caller's
// message.
struct Failure
{
    QString message;
};

// A call's value, or the failure that took its place.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only after ok(); anything else is a fault of the caller.
    const T &value() const &
    {
        Q_ASSERT(ok());
        return std::get<0>(m_state);
    }
    T &&value() &&
    {
        Q_ASSERT(ok());
        return std::get<0>(std::move(m_state));
    }
    T valueOr(T fallback) const & { return ok() ? std::get<0>(m_state) : std::move(fallback); }

    // Only after a failure.
    const QString &error() const
    {
        Q_ASSERT(!ok());
        return std::get<1>(m_state).message;
    }

private:
    std::variant<T, Failure> m_state;
};

// A call that gives nothing but can fail.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only after a failure.
    const QString &error() const
    {
        Q_ASSERT(!ok());
        return m_failure->message;
    }

private:
    std::optional<Failure> m_failure;
};

} // namespace platform
