"""The symbol nets in PyTorch, their training, and their export to the recognition's weight layout.

The architecture is the recognition's: a 29 x 29 grey input entering as 1 - p * 0.0078125 (ink 1,
paper about -1), a 5 x 5 convolution of stride 2 to 6 maps of 13 x 13, a 5 x 5 convolution over all
6 maps of stride 2 to 50 maps of 5 x 5, 100 hidden neurons (or as many as a net's "hidden" in
nets.json names, a multiple of 20) and N outputs, tanh on every layer.

PyTorch keeps kernels as [out][in][row][column] and flattens the second convolution's maps as
[map][row][column]; the weight files keep kernels as [out][in][column][row] and feed the hidden
layer [map][column][row]. The export swaps the last two axes of both kernels and of the hidden
layer's weights, which is what the parity fixture written beside each file checks.

A net may take extra inputs beside the picture (the character net: the character's size and place
in its text line, src/recognition/classify/textlineinputs.h). They join the picture's 1,250 at the
hidden layer; their weights follow the output layer in the file, as a block with the header
(hidden neurons, extra inputs, 0). Its inputs are then rows of the 841 bytes followed by the extra inputs as
little-endian float32 bytes, as nettrain_tool linecrops writes them.
"""
import math
import os
import random
import struct

import numpy as np
import torch
from torch import nn

INPUT_SIDE = 29
INPUT_SIZE = INPUT_SIDE * INPUT_SIDE
THREADS = 2
LINE_INPUTS = 3  # the character net's line inputs (textlineinputs.h)
# The extra inputs enter the model multiplied by this, and their weights leave it so multiplied:
# the file's weights see the inputs as they are. Beside the picture's 1,250 inputs, a few inputs
# whose telling differences are a fraction of one otherwise move the hidden layer too slowly to
# be learnt (at 8 the character net still took a small letter for its capital where only its
# height in the line tells them apart). A power of two, so that the export changes no bit of the
# products.
EXTRA_SCALE = 32.0
HIDDEN = 100  # the hidden neurons of every net but one that names its own count


def split_inputs(inputs, extras):
    """Rows of input bytes as the pictures (K x 841 uint8) and the extra inputs (K x extras float32)."""
    inputs = np.ascontiguousarray(inputs, dtype=np.uint8).reshape(len(inputs), -1)
    assert inputs.shape[1] == INPUT_SIZE + 4 * extras, inputs.shape
    extra = np.ascontiguousarray(inputs[:, INPUT_SIZE:]).view("<f4").astype(np.float32).reshape(len(inputs), extras)
    return inputs[:, :INPUT_SIZE], extra


def seed_everything(seed):
    """Seeds Python, NumPy and torch and fixes the thread count, so a rerun gives the same bytes."""
    random.seed(seed)
    np.random.seed(seed % (2 ** 32))
    torch.manual_seed(seed)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)


class SymbolNet(nn.Module):
    def __init__(self, classes, extras=0, hidden=HIDDEN):
        super().__init__()
        self.extras = extras
        self.conv1 = nn.Conv2d(1, 6, 5, stride=2)
        self.conv2 = nn.Conv2d(6, 50, 5, stride=2)
        self.hidden = nn.Linear(1250 + extras, hidden)
        self.output = nn.Linear(hidden, classes)

    def logits(self, pixels, extra=None):
        """The output layer's sums before its tanh."""
        x = (1.0 - pixels * 0.0078125).unsqueeze(1)
        x = torch.tanh(self.conv1(x))
        x = torch.tanh(self.conv2(x))
        x = x.flatten(1)
        if self.extras:
            x = torch.cat([x, extra.to(x.dtype) * EXTRA_SCALE], 1)
        x = torch.tanh(self.hidden(x))
        return self.output(x)

    def forward(self, pixels, extra=None):
        """pixels: a batch of B x 29 x 29 grey values (0 ink, 255 paper), row-major; extra: B x extras."""
        return torch.tanh(self.logits(pixels, extra))


def weight_array(model):
    """The weights in the file layout, as float32."""
    def arr(t):
        return t.detach().to(torch.float64).cpu().numpy()

    classes = model.output.out_features
    hidden_count = model.hidden.out_features
    parts = [np.array([6, 13, 13, 5, 5, 1, 29, 29, 0], np.float64),
             arr(model.conv1.weight).transpose(0, 1, 3, 2).ravel(), arr(model.conv1.bias),
             np.array([50, 5, 5, 5, 5, 6, 13, 13, 0], np.float64),
             arr(model.conv2.weight).transpose(0, 1, 3, 2).ravel(), arr(model.conv2.bias),
             np.array([hidden_count, 1250, 0], np.float64)]
    weights = arr(model.hidden.weight)
    hidden = weights[:, :1250].reshape(hidden_count, 50, 5, 5).transpose(0, 1, 3, 2).reshape(hidden_count, 1250)
    parts.append(np.hstack([hidden, arr(model.hidden.bias)[:, None]]).ravel())
    parts.append(np.array([classes, hidden_count, 0], np.float64))
    parts.append(np.hstack([arr(model.output.weight), arr(model.output.bias)[:, None]]).ravel())
    if model.extras:
        parts.append(np.array([hidden_count, model.extras, 0], np.float64))
        parts.append((weights[:, 1250:] * EXTRA_SCALE).ravel())
    data = np.concatenate(parts).astype("<f4")
    assert data.size == weight_count(classes, model.extras, hidden_count)
    return data


# Floats of the two convolutions with their headers, before the hidden layer's header.
CONVOLUTION_FLOATS = 7724


def weight_count(classes, extras=0, hidden=HIDDEN):
    return (CONVOLUTION_FLOATS + 3 + hidden * 1251 + 3 + (hidden + 1) * classes
            + (3 + hidden * extras if extras else 0))


def reference_outputs(model, inputs):
    """The outputs for uint8 inputs (K x 841, and the extra inputs' bytes), computed in double
    precision from the float32 weights."""
    double = SymbolNet(model.output.out_features, model.extras, model.hidden.out_features).to(torch.float64)
    double.load_state_dict({k: v.detach().to(torch.float32).to(torch.float64) for k, v in model.state_dict().items()})
    pixels, extra = split_inputs(inputs, model.extras)
    with torch.no_grad():
        x = torch.from_numpy(pixels.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float64))
        return double(x, torch.from_numpy(extra.astype(np.float64))).numpy()


def parity_bytes(model, inputs):
    """A parity fixture: the inputs and the outputs the trainer computes for them (version 2, with
    each case's extra inputs after its bytes, for a net that takes them)."""
    inputs = np.ascontiguousarray(inputs, dtype=np.uint8).reshape(len(inputs), -1)
    outputs = reference_outputs(model, inputs).astype("<f4")
    classes = model.output.out_features
    if model.extras:
        chunks = [b"QMNP", struct.pack("<iiii", 2, len(inputs), classes, model.extras)]
    else:
        chunks = [b"QMNP", struct.pack("<iii", 1, len(inputs), classes)]
    for row, out in zip(inputs, outputs):
        chunks.append(row.tobytes())
        chunks.append(out.tobytes())
    return b"".join(chunks)


def parity_inputs(samples, seed, count=16, extras=0):
    """16 fixed inputs: white, black, seeded noise and, when given, the first real crops; the
    made-up ones with seeded extra inputs."""
    rng = np.random.RandomState(seed)
    width = INPUT_SIZE + 4 * extras

    def made(pixels):
        if not extras:  # the generator's draws as they were before nets took extra inputs
            return pixels
        return np.concatenate([pixels, rng.uniform(-1.0, 2.0, extras).astype("<f4").view(np.uint8)])

    rows = [made(np.full(INPUT_SIZE, 255, np.uint8)), made(np.zeros(INPUT_SIZE, np.uint8))]
    rows += [made(rng.randint(0, 256, INPUT_SIZE).astype(np.uint8)) for _ in range(4)]
    if samples is not None and len(samples):
        picks = rng.choice(len(samples), min(count - len(rows), len(samples)), replace=False)
        rows += [np.asarray(samples[i], np.uint8).reshape(width) for i in sorted(picks)]
    while len(rows) < count:
        rows.append(made(np.where(rng.rand(INPUT_SIZE) < 0.3, 0, 255).astype(np.uint8)))
    return np.stack(rows[:count])


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def export(model, path, samples, seed):
    """Writes the weight file and its parity fixture (path + ".parity")."""
    write_atomically(path, weight_array(model).tobytes())
    write_atomically(path + ".parity", parity_bytes(model, parity_inputs(samples, seed, extras=model.extras)))


# Where a net's step size ends under the cosine schedule, as a share of its first.
COSINE_FLOOR = 0.02


def train(model, inputs, labels, epochs, seed, batch=64, rate=1e-3, log=None, schedule="halves", ranking=0.0):
    """Trains on uint8 inputs (K x 841) and class indices with MSE on the tanh outputs against +1
    for the true class and -1 for the others, so the outputs saturate.

    schedule "halves" keeps the step size for the first half of the epochs and takes 0.3 of it for
    the rest; "cosine" lowers it step by step along a half cosine to COSINE_FLOOR of it.
    ranking > 0 adds that much cross-entropy on the output sums: with many classes the MSE's pull
    on the one true output is small beside the push on all the others, and the net learns to
    rank the classes slowly (the character net's 93 outputs)."""
    if schedule not in ("halves", "cosine"):
        raise ValueError(f"unknown step-size schedule {schedule!r}")
    seed_everything(seed)
    classes = model.output.out_features
    pixels, extra = split_inputs(inputs, model.extras)
    x_all = torch.from_numpy(pixels.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float32))
    e_all = torch.from_numpy(extra)
    label_all = torch.from_numpy(labels.astype(np.int64))
    targets = -torch.ones(len(labels), classes)
    targets[torch.arange(len(labels)), label_all] = 1.0
    optimiser = torch.optim.Adam(model.parameters(), lr=rate)
    generator = torch.Generator().manual_seed(seed)
    loss_fn = nn.MSELoss()
    steps = epochs * ((len(labels) + batch - 1) // batch)
    step = 0
    for epoch in range(epochs):
        if schedule == "halves":
            for group in optimiser.param_groups:
                group["lr"] = rate * (1.0 if epoch < epochs / 2 else 0.3)
        order = torch.randperm(len(labels), generator=generator)
        total = 0.0
        for start in range(0, len(labels), batch):
            if schedule == "cosine":
                share = COSINE_FLOOR + (1.0 - COSINE_FLOOR) * 0.5 * (1.0 + math.cos(math.pi * step / steps))
                for group in optimiser.param_groups:
                    group["lr"] = rate * share
            step += 1
            idx = order[start:start + batch]
            optimiser.zero_grad()
            sums = model.logits(x_all[idx], e_all[idx])
            loss = loss_fn(torch.tanh(sums), targets[idx])
            if ranking:
                loss = loss + ranking * nn.functional.cross_entropy(sums, label_all[idx])
            loss.backward()
            optimiser.step()
            total += float(loss) * len(idx)
        if log:
            log(f"  epoch {epoch + 1}/{epochs}: loss {total / max(1, len(labels)):.4f}")
    return model


def predict(model, inputs):
    pixels, extra = split_inputs(inputs, model.extras)
    with torch.no_grad():
        x = torch.from_numpy(pixels.reshape(-1, INPUT_SIDE, INPUT_SIDE).astype(np.float32))
        e = torch.from_numpy(extra)
        return torch.cat([model(x[i:i + 1024], e[i:i + 1024]) for i in range(0, len(x), 1024)]).numpy()


def load(path):
    """A model from a weight file (the inverse of weight_array)."""
    data = np.fromfile(path, "<f4").astype(np.float32)
    hidden_count = int(data[CONVOLUTION_FLOATS])
    out_start = CONVOLUTION_FLOATS + 3 + hidden_count * 1251
    classes = int(data[out_start])
    end = weight_count(classes, 0, hidden_count)
    extras = int(data[end + 1]) if data.size > end + 1 else 0
    assert data.size == weight_count(classes, extras, hidden_count), path
    model = SymbolNet(classes, extras, hidden_count)

    def t(a):
        return torch.from_numpy(np.ascontiguousarray(a, np.float32))

    with torch.no_grad():
        model.conv1.weight.copy_(t(data[9:159].reshape(6, 1, 5, 5).transpose(0, 1, 3, 2)))
        model.conv1.bias.copy_(t(data[159:165]))
        model.conv2.weight.copy_(t(data[174:7674].reshape(50, 6, 5, 5).transpose(0, 1, 3, 2)))
        model.conv2.bias.copy_(t(data[7674:7724]))
        hidden = data[CONVOLUTION_FLOATS + 3:out_start].reshape(hidden_count, 1251)
        picture = hidden[:, :1250].reshape(hidden_count, 50, 5, 5).transpose(0, 1, 3, 2).reshape(hidden_count, 1250)
        if extras:
            picture = np.hstack([picture, data[end + 3:].reshape(hidden_count, extras) / EXTRA_SCALE])
        model.hidden.weight.copy_(t(picture))
        model.hidden.bias.copy_(t(hidden[:, 1250]))
        out = data[out_start + 3:end].reshape(classes, hidden_count + 1)
        model.output.weight.copy_(t(out[:, :hidden_count]))
        model.output.bias.copy_(t(out[:, hidden_count]))
    return model
