// The Eigen yardstick of EigenLstmAnchor.h; this file alone is built with
// -march=x86-64-v3. Without Eigen it builds to a stub that never runs.

#include "EigenLstmAnchor.h"

#if KD_BENCH_HAVE_EIGEN
 #include <Eigen/Dense>

namespace anchor
{
namespace
{
constexpr int hidden = 48;
constexpr int inputs = 2;
} // namespace

// One layer's weights and state, every size known at compile time. The gate
// sums are two products and the bias (W u + U h + b); the same weights side
// by side in one matrix times (u, h, 1), as some versions of that form do,
// took 5 % longer here, so the quicker form is the yardstick.
struct EigenLstm48
{
    EIGEN_MAKE_ALIGNED_OPERATOR_NEW

    Eigen::Matrix<float, 4 * hidden, inputs> W;
    Eigen::Matrix<float, 4 * hidden, hidden> U;
    Eigen::Matrix<float, 4 * hidden, 1> b;
    Eigen::Matrix<float, hidden, 1> dense;
    float denseBias = 0.0f;

    Eigen::Matrix<float, 4 * hidden, 1> z;
    Eigen::Matrix<float, hidden, 1> h, c;

    // One step; the gate sums lie in z as forget, input, output, candidate.
    float step (float u0, float u1) noexcept
    {
        Eigen::Matrix<float, inputs, 1> u;
        u << u0, u1;

        z.noalias() = W * u;
        z.noalias() += U * h;
        z += b;

        z.head<3 * hidden>() = (1.0f / ((-z.head<3 * hidden>()).array().exp() + 1.0f)).matrix();
        z.tail<hidden>() = z.tail<hidden>().array().tanh().matrix();

        c = z.segment<hidden> (0).cwiseProduct (c) + z.segment<hidden> (hidden).cwiseProduct (z.tail<hidden>());
        h = z.segment<hidden> (2 * hidden).cwiseProduct (c.array().tanh().matrix());
        return dense.dot (h) + denseBias;
    }
};

bool eigenAnchorRuns() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("f16c")
           && __builtin_cpu_supports ("bmi2");
}

EigenLstm48* createEigenLstm48 (const float* inputWeights, const float* recurrentWeights, const float* bias,
                                const float* dense, float denseBias)
{
    if (! eigenAnchorRuns())
        return nullptr;

    auto* layer = new EigenLstm48;

    for (int row = 0; row < 4 * hidden; ++row)
    {
        for (int n = 0; n < inputs; ++n)
            layer->W (row, n) = inputWeights[row * inputs + n];
        for (int k = 0; k < hidden; ++k)
            layer->U (row, k) = recurrentWeights[row * hidden + k];
        layer->b (row) = bias[row];
    }

    for (int j = 0; j < hidden; ++j)
        layer->dense (j) = dense[j];

    layer->denseBias = denseBias;
    layer->h.setZero();
    layer->c.setZero();
    return layer;
}

void destroyEigenLstm48 (EigenLstm48* layer) noexcept
{
    delete layer;
}

void processEigenLstm48 (EigenLstm48& layer, const float* x, float* y, int numSamples, const float* gain,
                         const float* conditioning) noexcept
{
    for (int s = 0; s < numSamples; ++s)
        y[s] = layer.step (x[s] * gain[s], conditioning[s]);
}
} // namespace anchor

#else

namespace anchor
{
struct EigenLstm48
{
};

bool eigenAnchorRuns() noexcept
{
    return false;
}

EigenLstm48* createEigenLstm48 (const float*, const float*, const float*, const float*, float)
{
    return nullptr;
}

void destroyEigenLstm48 (EigenLstm48* layer) noexcept
{
    delete layer;
}

void processEigenLstm48 (EigenLstm48&, const float*, float*, int, const float*, const float*) noexcept {}
} // namespace anchor

#endif
