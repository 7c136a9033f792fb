// Values that the shell owns for the life of the process and lends to command bodies by type.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "support/result.hpp"

namespace vantle::runtime {

class ManagedState {
public:
    // Registering a second value of the same type is refused.
    template <class T>
    Result<void> manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mu_);
        auto [it, inserted] = values_.emplace(std::type_index(typeid(T)), std::move(value));
        if (!inserted)
            return make_error(std::string("state for type '") + typeid(T).name() +
                              "' is already being managed");
        return {};
    }

    // nullptr when no value of that type was registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mu_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vantle::runtime
