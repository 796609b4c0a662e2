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

// The step of putting new content in a file's place that failed, for a caller whose message
// names the step: the new file could not be made or could not take the target's place
// (Create), the content copied into it could not be read from its source (Read), or it could
// not be written in full and made durable, as on a full disk (Write).
enum class ReplaceStep
{
    Create,
    Read,
    Write
};

// Why a call failed: the system's reason or the layer's own words, for the "%s" of the caller's
// message, and for a replacement the step that failed.
struct Failure
{
    Failure(QString why = {}, std::optional<ReplaceStep> failedStep = {})
        : message(std::move(why)), step(failedStep)
    {
    }

    QString message;
    std::optional<ReplaceStep> step;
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
    T valueOr(T fallback) &&
    {
        return ok() ? std::get<0>(std::move(m_state)) : std::move(fallback);
    }

    // Only after a failure.
    const QString &error() const { return failure().message; }
    const Failure &failure() const
    {
        Q_ASSERT(!ok());
        return std::get<1>(m_state);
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
    const QString &error() const { return failure().message; }
    const Failure &failure() const
    {
        Q_ASSERT(!ok());
        return *m_failure;
    }

private:
    std::optional<Failure> m_failure;
};

} // namespace platform
