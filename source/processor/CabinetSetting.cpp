#include "processor/CabinetSetting.h"

#include "engine/CabinetExchange.h"

CabinetChoice CabinetSetting::get() const
{
    const juce::ScopedLock sl (lock);
    return choice;
}

void CabinetSetting::post (const Fed& fed) const
{
    fed.engine->getCabinetExchange().post (cabinet::prepareResponse (
        choice.kind == CabinetChoice::Kind::file ? &choice.response : nullptr, fed.engine->getCabinetFolder(), fed.rate));
}

void CabinetSetting::set (CabinetChoice newChoice)
{
    {
        const juce::ScopedLock sl (lock);
        if (newChoice == choice)
            return;

        choice = std::move (newChoice);
        // Off keeps the response an engine has, to fade out of it.
        if (choice.kind != CabinetChoice::Kind::off)
            for (const auto& fed : engines)
                if (fed.rate > 0.0)
                    post (fed);
        on.store (choice.kind != CabinetChoice::Kind::off, std::memory_order_release);
    }
    sendChangeMessage();
    if (onChange)
        onChange();
}

void CabinetSetting::prepared (RigEngine& engine, bool inUse)
{
    const juce::ScopedLock sl (lock);
    for (auto& fed : engines)
        if (fed.engine == &engine)
        {
            fed.rate = inUse ? engine.getSampleRate() : 0.0;
            // The engine has just built the built-in response; a response for another rate must
            // not reach it.
            engine.getCabinetExchange().clear();
            if (inUse && choice.kind == CabinetChoice::Kind::file)
                post (fed);
        }
}
