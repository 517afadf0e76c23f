"""The character classifier's second reading: a small dense net over the 183 features, trained with
python3-torch on CPU (seeded, 2 threads, deterministic algorithms: a rerun writes the same bytes).
Its classes are the tree's labels and junk ("*"); the classifier takes its answer where the tree
rejects a glyph or where the net's probability reaches the acceptance chosen on validation."""

import math

import numpy as np

JUNK = "*"
HIDDEN = [256]
EPOCHS = 40
BATCH = 128
RATE = 2e-3
WEIGHT_DECAY = 1e-4
ACCEPTANCES = [0.0, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1.01]


def _torch(seed):
    import torch
    torch.set_num_threads(2)
    torch.use_deterministic_algorithms(True)
    torch.manual_seed(seed)
    return torch


class GlyphNet:
    def __init__(self, classes, mean, inverse_deviation, module):
        self.classes, self.mean, self.inverse_deviation, self.module = classes, mean, inverse_deviation, module

    def probabilities(self, X):
        import torch
        Z = ((np.asarray(X, float) - self.mean) * self.inverse_deviation).astype(np.float32)
        with torch.no_grad():
            return torch.softmax(self.module(torch.from_numpy(Z)), 1).numpy()

    def layers(self):
        linear = [m for m in self.module if m.__class__.__name__ == "Linear"]
        return [(m.weight.detach().numpy(), m.bias.detach().numpy()) for m in linear]


def train(labels, X, seed, hidden=HIDDEN, epochs=EPOCHS, log=print, weights=None, dropout=0.0):
    """weights: the loss weight of some labels (the others weigh 1); dropout: the share of each
    hidden layer's outputs dropped in training."""
    torch = _torch(seed)
    classes = sorted(set(labels))
    index = {c: i for i, c in enumerate(classes)}
    mean = X.mean(axis=0)
    deviation = X.std(axis=0)
    deviation[deviation == 0] = 1.0
    inverse_deviation = 1.0 / deviation
    Z = torch.from_numpy(((X - mean) * inverse_deviation).astype(np.float32))
    y = torch.tensor([index[c] for c in labels])
    widths = [X.shape[1]] + list(hidden)
    layers = []
    for a, b in zip(widths[:-1], widths[1:]):
        layers += [torch.nn.Linear(a, b), torch.nn.Tanh()] + ([torch.nn.Dropout(dropout)] if dropout else [])
    module = torch.nn.Sequential(*layers, torch.nn.Linear(widths[-1], len(classes)))
    class_weight = torch.tensor([float(weights.get(c, 1.0)) for c in classes]) if weights else None
    optimiser = torch.optim.Adam(module.parameters(), RATE, weight_decay=WEIGHT_DECAY)
    steps = epochs * math.ceil(len(Z) / BATCH)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, RATE, total_steps=steps)
    order = torch.Generator().manual_seed(seed)
    for epoch in range(epochs):
        module.train()
        permutation = torch.randperm(len(Z), generator=order)
        total = 0.0
        for k in range(0, len(permutation), BATCH):
            i = permutation[k:k + BATCH]
            optimiser.zero_grad()
            loss = torch.nn.functional.cross_entropy(module(Z[i]), y[i], weight=class_weight)
            loss.backward()
            optimiser.step()
            schedule.step()
            total += float(loss) * len(i)
        if epoch % 5 == 4 or epoch == epochs - 1:
            log("glyph net epoch", epoch + 1, "loss", round(total / len(Z), 4))
    module.eval()
    return GlyphNet(classes, mean, inverse_deviation, module)


def combine(tree, net_labels, net_probability, acceptance):
    """The label the classifier reads: tree holds the tree's raw labels ("*x" when its leaf rejects),
    before the class range check, which the caller applies to the result."""
    out = np.array(tree, dtype=object)
    rejected = np.array([t.startswith("*") for t in tree])
    take = (net_labels != JUNK) & (rejected | (net_probability >= acceptance))
    out[take] = net_labels[take]
    return out
