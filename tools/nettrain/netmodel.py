"""The symbol nets in PyTorch, their training, and their export to the recognition's weight layout.

The architecture is the recognition's: a 29 x 29 grey input entering as 1 - p * 0.0078125 (ink 1,
paper about -1), a 5 x 5 convolution of stride 2 to 6 maps of 13 x 13, a 5 x 5 convolution over all
6 maps of stride 2 to 50 maps of 5 x 5, 100 hidden neurons and N outputs, tanh on every layer.

PyTorch keeps kernels as [out][in][row][column] and flattens the second convolution's maps as
[map][row][column]; the weight files keep kernels as [out][in][column][row] and feed the hidden
layer [map][column][row]. The export swaps the last two axes of both kernels and of the hidden
layer's weights, which is what the parity fixture written beside each file checks.
"""
import os
import random
import struct

import numpy as np
import torch
from torch import nn

INPUT_SIDE = 29
INPUT_SIZE = INPUT_SIDE * INPUT_SIDE
THREADS = 2


def seed_everything(seed):
    """Seeds Python, NumPy and torch and fixes the thread count, so a rerun gives the same bytes."""
    random.seed(seed)
    np.random.seed(seed % (2 ** 32))
    torch.manual_seed(seed)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)


class SymbolNet(nn.Module):
    def __init__(self, classes):
        super().__init__()
        self.conv1 = nn.Conv2d(1, 6, 5, stride=2)
        self.conv2 = nn.Conv2d(6, 50, 5, stride=2)
        self.hidden = nn.Linear(1250, 100)
        self.output = nn.Linear(100, classes)

    def forward(self, pixels):
        """pixels: a batch of B x 29 x 29 grey values (0 ink, 255 paper), row-major."""
        x = (1.0 - pixels * 0.0078125).unsqueeze(1)
        x = torch.tanh(self.conv1(x))
        x = torch.tanh(self.conv2(x))
        x = torch.tanh(self.hidden(x.flatten(1)))
        return torch.tanh(self.output(x))


def weight_array(model):
    """The weights in the file layout, as float32."""
    def arr(t):
        return t.detach().to(torch.float64).cpu().numpy()

    classes = model.output.out_features
    parts = [np.array([6, 13, 13, 5, 5, 1, 29, 29, 0], np.float64),
             arr(model.conv1.weight).transpose(0, 1, 3, 2).ravel(), arr(model.conv1.bias),
             np.array([50, 5, 5, 5, 5, 6, 13, 13, 0], np.float64),
             arr(model.conv2.weight).transpose(0, 1, 3, 2).ravel(), arr(model.conv2.bias),
             np.array([100, 1250, 0], np.float64)]
    hidden = arr(model.hidden.weight).reshape(100, 50, 5, 5).transpose(0, 1, 3, 2).reshape(100, 1250)
    parts.append(np.hstack([hidden, arr(model.hidden.bias)[:, None]]).ravel())
    parts.append(np.array([classes, 100, 0], np.float64))
    parts.append(np.hstack([arr(model.output.weight), arr(model.output.bias)[:, None]]).ravel())
    data = np.concatenate(parts).astype("<f4")
    assert data.size == 132830 + 101 * classes
    return data


def reference_outputs(model, inputs):
    """The outputs for uint8 inputs (K x 841), computed in double precision from the float32 weights."""
    double = SymbolNet(model.output.out_features).to(torch.float64)
    double.load_state_dict({k: v.detach().to(torch.float32).to(torch.float64) for k, v in model.state_dict().items()})
    with torch.no_grad():
        x = torch.from_numpy(inputs.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float64))
        return double(x).numpy()


def parity_bytes(model, inputs):
    """A parity fixture: the inputs and the outputs the trainer computes for them."""
    inputs = np.ascontiguousarray(inputs, dtype=np.uint8).reshape(-1, INPUT_SIZE)
    outputs = reference_outputs(model, inputs).astype("<f4")
    classes = model.output.out_features
    chunks = [b"QMNP", struct.pack("<iii", 1, len(inputs), classes)]
    for row, out in zip(inputs, outputs):
        chunks.append(row.tobytes())
        chunks.append(out.tobytes())
    return b"".join(chunks)


def parity_inputs(samples, seed, count=16):
    """16 fixed inputs: white, black, seeded noise and, when given, the first real crops."""
    rng = np.random.RandomState(seed)
    rows = [np.full(INPUT_SIZE, 255, np.uint8), np.zeros(INPUT_SIZE, np.uint8)]
    rows += [rng.randint(0, 256, INPUT_SIZE).astype(np.uint8) for _ in range(4)]
    if samples is not None and len(samples):
        picks = rng.choice(len(samples), min(count - len(rows), len(samples)), replace=False)
        rows += [samples[i].reshape(INPUT_SIZE) for i in sorted(picks)]
    while len(rows) < count:
        rows.append(np.where(rng.rand(INPUT_SIZE) < 0.3, 0, 255).astype(np.uint8))
    return np.stack(rows[:count])


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def export(model, path, samples, seed):
    """Writes the weight file and its parity fixture (path + ".parity")."""
    write_atomically(path, weight_array(model).tobytes())
    write_atomically(path + ".parity", parity_bytes(model, parity_inputs(samples, seed)))


def train(model, inputs, labels, epochs, seed, batch=64, rate=1e-3, log=None):
    """Trains on uint8 inputs (K x 841) and class indices with MSE on the tanh outputs against +1
    for the true class and -1 for the others, so the outputs saturate."""
    seed_everything(seed)
    classes = model.output.out_features
    x_all = torch.from_numpy(inputs.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float32))
    targets = -torch.ones(len(labels), classes)
    targets[torch.arange(len(labels)), torch.from_numpy(labels.astype(np.int64))] = 1.0
    optimiser = torch.optim.Adam(model.parameters(), lr=rate)
    generator = torch.Generator().manual_seed(seed)
    loss_fn = nn.MSELoss()
    for epoch in range(epochs):
        # The step size falls over the last half of the run.
        for group in optimiser.param_groups:
            group["lr"] = rate * (1.0 if epoch < epochs / 2 else 0.3)
        order = torch.randperm(len(labels), generator=generator)
        total = 0.0
        for start in range(0, len(labels), batch):
            idx = order[start:start + batch]
            optimiser.zero_grad()
            loss = loss_fn(model(x_all[idx]), targets[idx])
            loss.backward()
            optimiser.step()
            total += float(loss) * len(idx)
        if log:
            log(f"  epoch {epoch + 1}/{epochs}: loss {total / max(1, len(labels)):.4f}")
    return model


def predict(model, inputs):
    with torch.no_grad():
        x = torch.from_numpy(inputs.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float32))
        return torch.cat([model(x[i:i + 1024]) for i in range(0, len(x), 1024)]).numpy()


def load(path):
    """A model from a weight file (the inverse of weight_array)."""
    data = np.fromfile(path, "<f4").astype(np.float32)
    classes = int(data[132827])
    assert data.size == 132830 + 101 * classes, path
    model = SymbolNet(classes)

    def t(a):
        return torch.from_numpy(np.ascontiguousarray(a, np.float32))

    with torch.no_grad():
        model.conv1.weight.copy_(t(data[9:159].reshape(6, 1, 5, 5).transpose(0, 1, 3, 2)))
        model.conv1.bias.copy_(t(data[159:165]))
        model.conv2.weight.copy_(t(data[174:7674].reshape(50, 6, 5, 5).transpose(0, 1, 3, 2)))
        model.conv2.bias.copy_(t(data[7674:7724]))
        hidden = data[7727:132827].reshape(100, 1251)
        model.hidden.weight.copy_(t(hidden[:, :1250].reshape(100, 50, 5, 5).transpose(0, 1, 3, 2).reshape(100, 1250)))
        model.hidden.bias.copy_(t(hidden[:, 1250]))
        out = data[132830:].reshape(classes, 101)
        model.output.weight.copy_(t(out[:, :100]))
        model.output.bias.copy_(t(out[:, 100]))
    return model
