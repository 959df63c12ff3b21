// What only the Direct3D 9 driver's own objects show: its textures' sizes and
// levels, and a device lost under it.
#include "gfx/drivers/direct3D9.h"

#include "tests/support/test_direct3d_fixture.h"

using namespace ovrin;
using namespace ovrin::test;

namespace {

const auto* const runtime = ::testing::AddGlobalTestEnvironment(new Direct3DRuntime);

class Direct3D9Test : public ::testing::Test, protected Direct3DFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start("Direct3D")) << TakeLog();
    TakeLog();
  }
  void TearDown() override { Stop(); }
};

TEST_F(Direct3D9Test, TexturesHaveTheirSizesAndLevels) {
  ExpectTextureSizesAndLevels<IDirect3DTexture9, D3DSURFACE_DESC>(system);
}

// A reset to a back buffer format no device offers fails and leaves the
// device lost.
TEST_F(Direct3D9Test, LostDeviceFailsTheLock) {
  ASSERT_TRUE(Open(16, 16)) << TakeLog();
  ExpectLostDeviceFails<drivers::D3DSystem>(system, display, [](auto* record) {
    D3DPRESENT_PARAMETERS params = record->presentParams;
    params.BackBufferFormat = D3DFMT_R3G3B2;
    params.BackBufferWidth = params.BackBufferHeight = 8;
    EXPECT_TRUE(FAILED(record->d3dDevice->Reset(&params)));
  });
}

}  // namespace
