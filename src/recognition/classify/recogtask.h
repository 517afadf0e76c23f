// A recognition task over the page image: the vertical scanner and the text-symbol recogniser.
#pragma once

#include "recognition/classify/netimage.h"

#include <utility>

namespace qm {
namespace prodigy {

class RecogTask
{
public:
    RecogTask(SharedImage image, void* pContext)
        : m_image(std::move(image))
        , m_pContext(pContext)
    {
    }
    virtual ~RecogTask() = default;
    RecogTask(const RecogTask&) = delete;
    RecogTask& operator=(const RecogTask&) = delete;

    virtual bool Run() = 0;
    virtual void SetContext(void* pContext) { m_pContext = pContext; }
    virtual void* GetContext() const { return m_pContext; }

protected:
    const Image& GetImage() const { return *m_image; }
    const SharedImage& GetSharedImage() const { return m_image; }

private:
    SharedImage m_image;
    void* m_pContext;
};

} // namespace prodigy
} // namespace qm
