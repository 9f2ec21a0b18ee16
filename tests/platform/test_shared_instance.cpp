#include "platform/shared_instance.h"

#include <QString>
#include <gtest/gtest.h>

namespace keywell {
namespace {

// A service with a real one that counts how often it is made; each test has its own (the tag),
// so each starts with none made.
template <int Tag> class Greeter : public SharedInstance<Greeter<Tag>> {
public:
    virtual ~Greeter() { ++destroyed; }
    virtual QString name() const { return QStringLiteral("real"); }

    static std::unique_ptr<Greeter> makeDefault() {
        ++made;
        return std::make_unique<Greeter>();
    }
    inline static int made = 0;
    inline static int destroyed = 0;
};

template <int Tag> class NamedGreeter final : public Greeter<Tag> {
public:
    explicit NamedGreeter(QString name) : _name(std::move(name)) {}
    QString name() const override { return _name; }
    QString _name;
};

TEST(SharedInstance, GuardsReplaceForTheirLifeAndGiveBackWhatWasThere) {
    using Service = Greeter<1>;
    using Named = NamedGreeter<1>;
    EXPECT_EQ(Service::instance().name(), "real");
    EXPECT_EQ(Service::made, 1);
    Service* real = &Service::instance();
    {
        const ScopedInstance<Named> outer(QStringLiteral("outer"));
        EXPECT_EQ(Service::instance().name(), "outer");
        EXPECT_EQ(&Service::instance(), outer.get());
        {
            const ScopedInstance<Named> inner(std::make_unique<Named>("inner"));
            EXPECT_EQ(Service::instance().name(), "inner");
        }
        EXPECT_EQ(Service::instance().name(), "outer");
        EXPECT_EQ(Service::destroyed, 1); // the inner replacement, nothing else
    }
    // The real one was kept aside, not made again.
    EXPECT_EQ(&Service::instance(), real);
    EXPECT_EQ(Service::made, 1);
    EXPECT_EQ(Service::destroyed, 2);
}

TEST(SharedInstance, AGuardOverNoneLeavesNoneAndTheRealOneIsMadeAtTheNextUse) {
    using Service = Greeter<2>;
    using Named = NamedGreeter<2>;
    {
        const ScopedInstance<Named> first(QStringLiteral("first"));
        EXPECT_EQ(Service::instance().name(), "first");
    }
    EXPECT_EQ(Service::made, 0);
    EXPECT_EQ(Service::instance().name(), "real");
    EXPECT_EQ(Service::made, 1);
}

} // namespace
} // namespace keywell
