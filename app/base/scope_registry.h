#pragma once

#include "base/live.h"

#include <concepts>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

namespace brevalo {

// The part of the state container that the features extend from their own folders, without the
// container knowing them. `Self` is the concrete container handed to every builder.
//
// A keyed family is declared as a type:
//
//     struct StudentsOfGroup {
//         using Key = qint64;
//         using Value = QList<Student>;
//         static void build(AppScope& scope, Live<Value>& live, const Key& groupId);
//     };
//
// and watched with `scope.watch<StudentsOfGroup>(groupId)`. A single value that lives as long as
// the container is declared the same way without a key (`build(scope, live)`) and read with
// `scope.single<S>()`. Feature state that is not a live value is `scope.local<T>()`: made on first
// use from the container (or by default), kept until the container goes.
//
// `rebuildAll()` builds every family, every single value and every local that can rebuild itself
// (a `rebuild()` member) again in place: holders keep their handles and references.
template <class Self> class ScopeRegistry {
public:
    ScopeRegistry() = default;
    ScopeRegistry(const ScopeRegistry&) = delete;
    ScopeRegistry& operator=(const ScopeRegistry&) = delete;

    template <class F> using Handle = std::shared_ptr<Live<typename F::Value>>;

    template <class F> Handle<F> watch(const typename F::Key& key) { return family<F>().get(key); }

    template <class S> Live<typename S::Value>& single() {
        const std::type_index type(typeid(S));
        auto it = m_singles.find(type);
        if (it == m_singles.end()) {
            auto holder = std::make_unique<SingleHolder<S>>();
            auto* live = &holder->live;
            it = m_singles.emplace(type, std::move(holder)).first;
            S::build(self(), *live);
        }
        return static_cast<SingleHolder<S>&>(*it->second).live;
    }

    template <class T> T& local() {
        const std::type_index type(typeid(T));
        auto it = m_locals.find(type);
        if (it == m_locals.end()) {
            std::unique_ptr<LocalHolder<T>> holder;
            if constexpr (std::constructible_from<T, Self&>)
                holder = std::make_unique<LocalHolder<T>>(self());
            else
                holder = std::make_unique<LocalHolder<T>>();
            it = m_locals.emplace(type, std::move(holder)).first;
        }
        return static_cast<LocalHolder<T>&>(*it->second).value;
    }

    // Whether a local exists already (without making it).
    template <class T> bool hasLocal() const { return m_locals.count(std::type_index(typeid(T))) > 0; }

    // How many values of family F exist now (held or about to go).
    template <class F> int familySize() {
        const auto it = m_families.find(std::type_index(typeid(F)));
        return it == m_families.end() ? 0 : static_cast<FamilyHolder<F>&>(*it->second).family.size();
    }

protected:
    void rebuildAll() {
        for (auto& [type, single] : m_singles)
            single->rebuild(self());
        for (auto& [type, family] : m_families)
            family->rebuild();
        for (auto& [type, local] : m_locals)
            local->rebuild();
    }

    // Drops everything: the locals first (they may hold handles of families), then the families,
    // then the single values. Handles held elsewhere keep their values.
    void clearAll() {
        m_locals.clear();
        m_families.clear();
        m_singles.clear();
    }

private:
    struct Rebuildable {
        virtual ~Rebuildable() = default;
    };
    struct FamilyBase : Rebuildable {
        virtual void rebuild() = 0;
    };
    template <class F> struct FamilyHolder final : FamilyBase {
        explicit FamilyHolder(Self& scope)
            : family([&scope](Live<typename F::Value>& live, const typename F::Key& key) {
                  F::build(scope, live, key);
              }) {}
        void rebuild() override { family.rebuildAll(); }
        LiveFamily<typename F::Key, typename F::Value> family;
    };
    struct SingleBase : Rebuildable {
        virtual void rebuild(Self& scope) = 0;
    };
    template <class S> struct SingleHolder final : SingleBase {
        void rebuild(Self& scope) override {
            live.setLoading();
            S::build(scope, live);
        }
        Live<typename S::Value> live;
    };
    struct LocalBase : Rebuildable {
        virtual void rebuild() = 0;
    };
    template <class T> struct LocalHolder final : LocalBase {
        template <class... A> explicit LocalHolder(A&&... args) : value(std::forward<A>(args)...) {}
        void rebuild() override {
            if constexpr (requires(T & t) { t.rebuild(); })
                value.rebuild();
        }
        T value;
    };

    template <class F> LiveFamily<typename F::Key, typename F::Value>& family() {
        const std::type_index type(typeid(F));
        auto it = m_families.find(type);
        if (it == m_families.end())
            it = m_families.emplace(type, std::make_unique<FamilyHolder<F>>(self())).first;
        return static_cast<FamilyHolder<F>&>(*it->second).family;
    }

    Self& self() { return static_cast<Self&>(*this); }

    // Locals go first (they may hold handles of families), then the families, then the singles.
    std::map<std::type_index, std::unique_ptr<SingleBase>> m_singles;
    std::map<std::type_index, std::unique_ptr<FamilyBase>> m_families;
    std::map<std::type_index, std::unique_ptr<LocalBase>> m_locals;
};

} // namespace brevalo
