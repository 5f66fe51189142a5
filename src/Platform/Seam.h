#pragma once

#include <QCoreApplication>

#include <memory>
#include <utility>

// How long a seam's instance lives.
enum class SeamLifetime {
    Process, // until the program ends
    Application, // until the application object goes (an instance with socket notifiers)
};

// The process-wide instance behind a platform interface. Every interface T in
// Platform/ declares the same two functions,
//
//     static T &shared();                       // created on first use
//     static void install(std::unique_ptr<T>);  // a stand-in, before the first shared()
//
// and defines them in its .cpp through Seam<T>, naming its Linux implementation
// there:
//
//     T &T::shared() { return Seam<T>::shared<LinuxT>(); }
//     void T::install(std::unique_ptr<T> t) { Seam<T>::install(std::move(t)); }
//
// install() takes ownership and puts the instance in place, destroying any
// earlier one. Call it before the first shared(): code that already holds the
// earlier instance would be left with a dangling reference. A test may swap
// its fakes between test functions only where every user asks shared() anew
// at each call.
template <typename T, SeamLifetime lifetime = SeamLifetime::Process> class Seam
{
public:
    // The instance in place; a Default when nothing was installed.
    template <typename Default> static T &shared()
    {
        if (!slot())
            put(std::make_unique<Default>());
        return *slot();
    }

    static void install(std::unique_ptr<T> instance) { put(std::move(instance)); }

private:
    static std::unique_ptr<T> &slot()
    {
        static std::unique_ptr<T> instance;
        return instance;
    }

    static void put(std::unique_ptr<T> instance)
    {
        slot() = std::move(instance);
        if constexpr (lifetime == SeamLifetime::Application) {
            if (slot() && QCoreApplication::instance())
                qAddPostRoutine(&drop);
        }
    }

    static void drop() { slot().reset(); }
};
