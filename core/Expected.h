/*
 * Chooses at compile time between aliases of std::expected and std::unexpected and a pair of
 * hand-written classes with the same member names the core calls. The fallback Expected keeps
 * either the value or the error in a std::variant, index 0 for the value and 1 for the error, so
 * has_value only checks the active index. Unexpected merely carries an error, and passing one to
 * an Expected constructor is what selects the error alternative. Expected<void, E> has no value to
 * store, so it keeps a flag and an error instead of a variant.
 */
#pragma once
// quill::Expected<T, E> and quill::Unexpected<E>: std::expected where the standard library has
// it, and a small stand-in of the same shape where it does not (clang 14 over libstdc++ 12, used
// by the fuzz build). Use these names everywhere so that both compilers build the core.

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
namespace quill {
template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
using Unexpected = std::unexpected<E>;
}  // namespace quill
#else
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace quill {

template <class E>
class Unexpected {
public:
    template <class G = E>
    constexpr explicit Unexpected(G&& e) : error_(std::forward<G>(e)) {}
    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};
// Lets Unexpected(std::string("...")) deduce E as std::string; the argument is taken by value, so
// references and const decay.
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E>
class Expected {
public:
    using value_type = T;
    using error_type = E;

    constexpr Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    // Excluding Expected itself keeps this template from catching copies and moves, which go to
    // the implicit constructors.
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> &&
             !std::is_same_v<std::remove_cvref_t<U>, Expected>) constexpr Expected(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    constexpr Expected(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
    template <class G>
    constexpr Expected(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    // value() checks first and throws std::logic_error on an error; operator* and error() go
    // straight to std::get, which throws std::bad_variant_access on the wrong alternative.
    constexpr T& value() & {
        check();
        return std::get<0>(v_);
    }
    constexpr const T& value() const& {
        check();
        return std::get<0>(v_);
    }
    constexpr T&& value() && {
        check();
        return std::get<0>(std::move(v_));
    }
    constexpr T& operator*() & { return std::get<0>(v_); }
    constexpr const T& operator*() const& { return std::get<0>(v_); }
    constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
    constexpr T* operator->() { return &std::get<0>(v_); }
    constexpr const T* operator->() const { return &std::get<0>(v_); }
    constexpr E& error() & { return std::get<1>(v_); }
    constexpr const E& error() const& { return std::get<1>(v_); }
    constexpr E&& error() && { return std::get<1>(std::move(v_)); }
    template <class U>
    constexpr T value_or(U&& fallback) const& {
        // Returns a copy of the value, or the fallback converted to T when an error is held.
        return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    void check() const {
        if (!has_value()) throw std::logic_error("bad expected access");
    }
    std::variant<T, E> v_;
};

template <class E>
class Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    constexpr Expected() = default;
    template <class G>
    constexpr Expected(const Unexpected<G>& u) : error_(u.error()), ok_(false) {}
    template <class G>
    constexpr Expected(Unexpected<G>&& u) : error_(std::move(u).error()), ok_(false) {}

    constexpr bool has_value() const noexcept { return ok_; }
    constexpr explicit operator bool() const noexcept { return ok_; }
    constexpr void value() const {
        if (!ok_) throw std::logic_error("bad expected access");
    }
    constexpr const E& error() const& { return error_; }

private:
    E error_{};
    bool ok_ = true;
};

}  // namespace quill
#endif
