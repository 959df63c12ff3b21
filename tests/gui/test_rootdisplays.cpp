// Root windows with their platform windows, display systems and displays,
// made when a top-level window is created and released when it goes, and
// the graphics resources each window keeps loaded on its display system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Resource.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::test::events;
using ovrin::test::platform;

namespace {

// A resource whose shared copies and references are logged in `events`.
struct TestResource : gfx::Resource {
  void Reference(TestResource*) { events.push_back("Reference"); }
  void Load(TestResource*, gfx::DisplaySystem*) { events.push_back("Load"); }
  void Dereference() { events.push_back("Dereference"); }
};

class RootDisplayTest : public test::GuiFixture {
 protected:
  Class* resourceClass = nullptr;

  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_Resource(module);
    ClassRegistration kind =
        DeclareClass<TestResource, gfx::Resource>(nullptr, "TestResource", "ovrin::gfx::Resource",
                                                  module);
    kind.Fill(gfx::ResourceBodiesOf<TestResource>());
    resourceClass = kind.cls;
    StartGui();
  }

  void TearDown() override {
    GuiFixture::TearDown();
    UnregisterModule_Resource(module);
  }

  // A resource held by the test until its end.
  gfx::Resource* NewResource() {
    auto* resource = static_cast<gfx::Resource*>(oInstance_New(resourceClass));
    oInstance_IncRef(resource);
    resources.push_back(resource);
    return resource;
  }

  std::vector<std::string> ResourceEvents() {
    std::vector<std::string> taken;
    for (const std::string& event : events)
      if (event.find('.') == std::string::npos) taken.push_back(event);
    events.clear();
    return taken;
  }

  static ResPtr* Entry(Window* window, int index) {
    auto* item = static_cast<ResPtr*>(window->resources.first);
    while (item && index--) item = item->next;
    return item;
  }

  gfx::DisplaySystem* SharedSystem() { return gfx::GetDisplaySystem("Recording"); }

  std::vector<gfx::Resource*> resources;

 public:
  ~RootDisplayTest() override {
    for (gfx::Resource* resource : resources) oInstance_DecRef(resource);
  }
};

TEST_F(RootDisplayTest, ATopLevelWindowOwnsItsDisplayAndItsChildrenDrawOnIt) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  Window* frame = NewWindow("frame", top);
  frame->SetNonClient(true);
  ASSERT_TRUE(top->Create());
  ASSERT_NE(top->display, nullptr);
  EXPECT_EQ(top->rootWindow, top);
  EXPECT_EQ(top->parentClip, nullptr);
  EXPECT_NE(top->systemHandle, nullptr);
  EXPECT_EQ(top->display->displaySystem, SharedSystem());
  EXPECT_EQ(top->display->window, top->systemHandle);
  EXPECT_EQ(child->rootWindow, top);
  EXPECT_EQ(child->display, top->display);
  EXPECT_EQ(child->parentClip, &top->clientArea);
  EXPECT_EQ(frame->parentClip, &top->box);
  EXPECT_EQ(platform.Count("CreateRootWindow"), 1);
  EXPECT_EQ(platform.Count("SetIcon"), 1);

  // A second root shares the driver's display system; the system goes with
  // the last display that uses it.
  Window* other = NewWindow("other");
  ASSERT_TRUE(other->Create());
  EXPECT_EQ(other->display->displaySystem, SharedSystem());
  EXPECT_EQ(SharedSystem()->numDisplays, 2);
  top->Destroy(0);
  EXPECT_EQ(top->display, nullptr);
  EXPECT_EQ(child->display, nullptr);
  EXPECT_EQ(top->systemHandle, nullptr);
  EXPECT_EQ(platform.Count("DestroyRootWindow"), 1);
  ASSERT_NE(SharedSystem(), nullptr);
  EXPECT_EQ(SharedSystem()->numDisplays, 1);
  other->Destroy(0);
  EXPECT_EQ(SharedSystem(), nullptr);
}

TEST_F(RootDisplayTest, APrinterRootHasNoPlatformWindowButADisplay) {
  oClass_SetProperty(gfx::GetDisplayDriver("Recording"), "printer", 1);
  Window* top = NewWindow("page");
  ASSERT_TRUE(top->Create());
  EXPECT_EQ(top->systemHandle, nullptr);
  EXPECT_NE(top->display, nullptr);
  EXPECT_EQ(platform.Count("CreateRootWindow"), 0);
  top->Destroy(0);
  EXPECT_EQ(platform.Count("DestroyRootWindow"), 0);
  oClass_SetProperty(gfx::GetDisplayDriver("Recording"), "printer", 0);
}

// A display-mode switch prepares the displays of every root again: one root
// whose driver fails makes the result false, and the others still get theirs.
TEST_F(RootDisplayTest, ARootThatFailsItsDisplayLeavesTheOthersTheirs) {
  gfx::DisplayDriverBodies failing = test::RecordingBodies();
  failing.CreateDisplaySystem = [](gfx::DisplaySystem*) { return false; };
  Class* failingDriver =
      gfx::DeclareDisplayDriver(nullptr, "FailingDriver", "Failing", failing, module).cls;
  Window* first = NewWindow("first");
  Window* second = NewWindow("second");
  ASSERT_TRUE(first->Create());
  ASSERT_TRUE(second->Create());
  Window* desktop = gui->desktop;
  ReleaseGraphics(desktop, false);
  EXPECT_EQ(first->display, nullptr);
  first->displayDriver = failingDriver;
  EXPECT_FALSE(PrepareDisplays(desktop));
  EXPECT_EQ(first->display, nullptr);
  EXPECT_NE(second->display, nullptr);
  EXPECT_EQ(gfx::GetDisplaySystem("Failing"), nullptr);
}

TEST_F(RootDisplayTest, ResourcesLoadWheneverTheWindowHasADisplay) {
  Window* top = NewWindow("top");
  Window* child = NewWindow("child", top);
  gfx::Resource* early = NewResource();
  AddResource(child, early);
  EXPECT_EQ(Entry(child, 0)->loaded, nullptr);  // no display before creation
  EXPECT_TRUE(ResourceEvents().empty());

  ASSERT_TRUE(top->Create());
  ASSERT_NE(Entry(child, 0)->loaded, nullptr);
  EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"Load", "Reference"}));
  gfx::Resource* late = NewResource();
  AddResource(child, late);
  EXPECT_NE(Entry(child, 1)->loaded, nullptr);  // at once
  EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"Load", "Reference"}));
  EXPECT_EQ(late->_refCount, 2);  // the test and the window

  RemoveResource(child, late);
  EXPECT_EQ(child->resources.count, 1);
  EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"Dereference"}));
  EXPECT_EQ(SharedSystem()->resources.count, 1);

  // The display goes, the resources stay listed and unloaded, and load again
  // with the next display.
  ReleaseGraphics(top, false);
  EXPECT_EQ(Entry(child, 0)->loaded, nullptr);
  EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"Dereference"}));
  ASSERT_TRUE(PrepareDisplays(top));
  ASSERT_TRUE(LoadWindowGraphics(top, false, false));
  EXPECT_NE(Entry(child, 0)->loaded, nullptr);
  EXPECT_EQ(ResourceEvents(), (std::vector<std::string>{"Load", "Reference"}));
}

TEST_F(RootDisplayTest, ResourcesNeverAddedOrNullChangeNothing) {
  Window* top = NewWindow("top");
  ASSERT_TRUE(top->Create());
  gfx::Resource* stranger = NewResource();
  RemoveResource(top, stranger);
  AddResource(top, nullptr);
  EXPECT_EQ(top->resources.count, 0);
  EXPECT_EQ(stranger->_refCount, 1);
  EXPECT_TRUE(ResourceEvents().empty());
}

// A window that refuses its graphics is not created, and keeps neither its
// display nor its platform window.
TEST_F(RootDisplayTest, AWindowRefusingItsGraphicsIsNotCreated) {
  Window* top = NewWindow("top");
  WindowBodies refusesGraphics;
  refusesGraphics.OnLoadGraphics = [](Window*) { return false; };
  FillInstance(top, refusesGraphics);
  EXPECT_FALSE(top->Create());
  EXPECT_FALSE(top->created);
  EXPECT_EQ(top->display, nullptr);
  EXPECT_EQ(platform.Count("DestroyRootWindow"), 1);
  EXPECT_EQ(SharedSystem(), nullptr);
}

}  // namespace
