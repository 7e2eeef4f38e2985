#!/usr/bin/python3
"""Converts the image classifier of the npm package nsfwjs (MobileNetV2, Keras layers with uint8-quantised
weights) into one ONNX file that OpenCV's DNN module runs.

    convert.py <unpacked package folder> <output.onnx>

The package ships its topology and weights as two JavaScript modules
(dist/models/mobilenet_v2/model.min.js and group1-shard1of1.min.js); both are read as text here, no
JavaScript runs. The ONNX model takes one NCHW float image, RGB in 0…1 at 224×224, and answers the five
class probabilities in the package's order: Drawing, Hentai, Neutral, Porn, Sexy.

The package's weights are uint8-quantised (w = min + scale × q); they are stored dequantised as float32,
since OpenCV 4.6 folds no DequantizeLinear of a uint8 constant into a convolution's weights.
"""

import base64
import re
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 10


# --- a reader for the JavaScript object literals the modules hold --------------------------------------

_TOKEN = re.compile(r'\s*(?:(?P<str>"(?:[^"\\]|\\.)*")|(?P<num>-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)'
                    r'|(?P<bang>![01])|(?P<name>[A-Za-z_$][\w$]*)|(?P<punct>[{}\[\]:,]))')


def _tokens(text):
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip() == "":
                return
            raise ValueError(f"unexpected text at {pos}: {text[pos:pos + 40]!r}")
        pos = m.end()
        kind = m.lastgroup
        yield kind, m.group(kind)


def parse_literal(text):
    """Parses one JavaScript object/array literal of plain values (minified: !0 and !1 for booleans)."""
    tokens = list(_tokens(text))
    index = 0

    def value():
        nonlocal index
        kind, tok = tokens[index]
        index += 1
        if kind == "str":
            return json_string(tok)
        if kind == "num":
            return float(tok) if any(c in tok for c in ".eE") else int(tok)
        if kind == "bang":
            return tok == "!0"
        if kind == "name":
            return {"null": None, "true": True, "false": False}[tok]
        if tok == "[":
            items = []
            while tokens[index][1] != "]":
                items.append(value())
                if tokens[index][1] == ",":
                    index += 1
            index += 1
            return items
        if tok == "{":
            obj = {}
            while tokens[index][1] != "}":
                kkind, key = tokens[index]
                obj_key = json_string(key) if kkind == "str" else str(key)
                if tokens[index + 1][1] != ":":
                    raise ValueError(f"expected ':' after {key}")
                index += 2
                obj[obj_key] = value()
                if tokens[index][1] == ",":
                    index += 1
            index += 1
            return obj
        raise ValueError(f"unexpected token {tok!r}")

    result = value()
    return result


def json_string(token):
    import json
    return json.loads(token)


def balanced(text, start):
    """The literal that opens with the brace at `start`."""
    depth = 0
    in_string = False
    i = start
    while i < len(text):
        c = text[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in "{[":
            depth += 1
        elif c in "}]":
            depth -= 1
            if depth == 0:
                return text[start:i + 1]
        i += 1
    raise ValueError("unbalanced literal")


def read_package(folder):
    models = f"{folder}/dist/models/mobilenet_v2"
    with open(f"{models}/model.min.js", encoding="utf-8") as f:
        source = f.read()
    start = source.index("{modelTopology:")
    model = parse_literal(balanced(source, start))
    with open(f"{models}/group1-shard1of1.min.js", encoding="utf-8") as f:
        shard = f.read()
    # The shard module exports one base64 string: the longest string literal in the file.
    data = max(re.findall(r'"([A-Za-z0-9+/=]{1000,})"', shard), key=len)
    return model["modelTopology"], model["weightsManifest"], base64.b64decode(data)


# --- weights ------------------------------------------------------------------------------------------

class Weight:
    def __init__(self, q, scale, minimum):
        self.q, self.scale, self.minimum = q, scale, minimum

    def value(self):
        return np.float32(self.minimum) + np.float32(self.scale) * self.q.astype(np.float32)


def read_weights(manifest, data):
    weights = {}
    offset = 0
    for group in manifest:
        for entry in group["weights"]:
            shape = entry["shape"]
            count = int(np.prod(shape)) if shape else 1
            quant = entry.get("quantization")
            if quant:
                if quant["dtype"] != "uint8":
                    raise ValueError(f"{entry['name']}: unsupported quantisation {quant['dtype']}")
                q = np.frombuffer(data, np.uint8, count, offset).reshape(shape)
                offset += count
                weights[entry["name"]] = Weight(q, quant["scale"], quant["min"])
            else:
                q = np.frombuffer(data, np.float32, count, offset).reshape(shape)
                offset += 4 * count
                weights[entry["name"]] = Weight(q, 1.0, 0.0)
    if offset != len(data):
        raise ValueError(f"weights use {offset} of {len(data)} bytes")
    return weights


# --- graph --------------------------------------------------------------------------------------------

class Graph:
    def __init__(self, weights):
        self.weights = weights
        self.nodes = []
        self.initializers = []
        self.shapes = {}  # tensor name -> (channels, height, width)

    def const(self, name, array):
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def kernel(self, name, weight, transpose=None, reshape=None):
        """A dequantised weight laid out by `transpose` then `reshape`."""
        w = weight.value()
        if transpose is not None:
            w = w.transpose(transpose)
        if reshape is not None:
            w = w.reshape(reshape)
        return self.const(name, w.astype(np.float32))

    def plain(self, name, weight):
        return self.const(name, weight.value().astype(np.float32))

    def w(self, layer, key):
        return self.weights[f"{layer}/{key}"]


def same_pads(size, kernel, stride):
    out = -(-size // stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


def convert(topology, weights):
    config = topology["model_config"]["config"]
    layers = config["layers"]
    g = Graph(weights)
    out_of = {}   # layer name -> tensor name
    pending_pad = {}  # layer name -> (input tensor, (top, bottom, left, right)) folded into the next conv

    def source(layer):
        inbound = layer["inbound_nodes"][0]
        return [item[0] for item in inbound]

    for layer in layers:
        kind, name, cfg = layer["class_name"], layer["name"], layer["config"]
        if kind == "InputLayer":
            _, h, w, c = cfg["batch_input_shape"]
            g.shapes["input"] = (c, h, w)
            out_of[name] = "input"
            continue
        inputs = source(layer)
        x = out_of.get(inputs[0])
        if kind == "ZeroPadding2D":
            (top, bottom), (left, right) = cfg["padding"]
            pending_pad[name] = (out_of[inputs[0]], (top, bottom, left, right))
            continue
        if kind in ("Conv2D", "DepthwiseConv2D"):
            pads = (0, 0, 0, 0)
            if inputs[0] in pending_pad:
                x, pads = pending_pad.pop(inputs[0])
            c, h, w = g.shapes[x]
            kh, kw = cfg["kernel_size"]
            sh, sw = cfg["strides"]
            if cfg["dilation_rate"] != [1, 1]:
                raise ValueError(f"{name}: dilation is not supported")
            if cfg["padding"] == "same":
                if pads != (0, 0, 0, 0):
                    raise ValueError(f"{name}: padding on padding")
                pads = same_pads(h, kh, sh) + same_pads(w, kw, sw)
            top, bottom, left, right = pads
            if kind == "Conv2D":
                kernel = g.kernel(name + "/kernel", g.w(name, "kernel"), transpose=(3, 2, 0, 1))
                out_c, group = cfg["filters"], 1
            else:
                mult = cfg["depth_multiplier"]
                kernel = g.kernel(name + "/kernel", g.w(name, "depthwise_kernel"), transpose=(2, 3, 0, 1),
                                     reshape=(c * mult, 1, kh, kw))
                out_c, group = c * mult, c
            node_inputs = [x, kernel]
            if cfg["use_bias"]:
                node_inputs.append(g.plain(name + "/bias", g.w(name, "bias")))
            g.nodes.append(helper.make_node("Conv", node_inputs, [name], kernel_shape=[kh, kw], strides=[sh, sw],
                                            pads=[top, left, bottom, right], group=group))
            oh = (h + top + bottom - kh) // sh + 1
            ow = (w + left + right - kw) // sw + 1
            g.shapes[name] = (out_c, oh, ow)
            activation(g, name, cfg.get("activation", "linear"), out_of)
            continue
        if kind == "BatchNormalization":
            if cfg["axis"] not in (-1, 3):
                raise ValueError(f"{name}: axis {cfg['axis']}")
            c = g.shapes[x][0]
            gamma = g.plain(name + "/gamma", g.w(name, "gamma")) if cfg["scale"] \
                else g.const(name + "/gamma", np.ones(c, np.float32))
            beta = g.plain(name + "/beta", g.w(name, "beta")) if cfg["center"] \
                else g.const(name + "/beta", np.zeros(c, np.float32))
            mean = g.plain(name + "/mean", g.w(name, "moving_mean"))
            var = g.plain(name + "/variance", g.w(name, "moving_variance"))
            g.nodes.append(helper.make_node("BatchNormalization", [x, gamma, beta, mean, var], [name],
                                            epsilon=cfg["epsilon"]))
            g.shapes[name] = g.shapes[x]
            out_of[name] = name
            continue
        if kind == "ReLU":
            if cfg.get("negative_slope", 0) not in (0, 0.0) or cfg.get("threshold", 0) not in (0, 0.0):
                raise ValueError(f"{name}: only plain ReLU is supported")
            cap = cfg.get("max_value")
            if cap is None:
                g.nodes.append(helper.make_node("Relu", [x], [name]))
            else:
                g.nodes.append(helper.make_node("Clip", [x], [name], min=0.0, max=float(cap)))
            g.shapes[name] = g.shapes[x]
            out_of[name] = name
            continue
        if kind == "Add":
            xs = [out_of[i] for i in inputs]
            g.nodes.append(helper.make_node("Add", xs, [name]))
            g.shapes[name] = g.shapes[xs[0]]
            out_of[name] = name
            continue
        if kind in ("AveragePooling2D", "GlobalAveragePooling2D"):
            c, h, w = g.shapes[x]
            if kind == "GlobalAveragePooling2D":
                g.nodes.append(helper.make_node("GlobalAveragePool", [x], [name + "/pool"]))
                g.nodes.append(helper.make_node("Flatten", [name + "/pool"], [name], axis=1))
                g.shapes[name] = (c, 1, 1)
            else:
                kh, kw = cfg["pool_size"]
                sh, sw = cfg["strides"] or (kh, kw)
                if cfg["padding"] != "valid":
                    raise ValueError(f"{name}: padding {cfg['padding']}")
                g.nodes.append(helper.make_node("AveragePool", [x], [name], kernel_shape=[kh, kw],
                                                strides=[sh, sw]))
                g.shapes[name] = (c, (h - kh) // sh + 1, (w - kw) // sw + 1)
            out_of[name] = name
            continue
        if kind == "Flatten":
            c, h, w = g.shapes[x]
            if (h, w) != (1, 1):
                # Keras flattens channels last; only a 1×1 map reads the same in both layouts.
                raise ValueError(f"{name}: flattening a {h}×{w} map")
            g.nodes.append(helper.make_node("Flatten", [x], [name], axis=1))
            g.shapes[name] = (c, 1, 1)
            out_of[name] = name
            continue
        if kind == "Dropout":
            out_of[name] = x
            continue
        if kind == "Dense":
            kernel = g.kernel(name + "/kernel", g.w(name, "kernel"), transpose=(1, 0))
            bias = g.plain(name + "/bias", g.w(name, "bias")) if cfg["use_bias"] \
                else g.const(name + "/bias", np.zeros(cfg["units"], np.float32))
            g.nodes.append(helper.make_node("Gemm", [x, kernel, bias], [name], transB=1))
            g.shapes[name] = (cfg["units"], 1, 1)
            activation(g, name, cfg["activation"], out_of)
            continue
        raise ValueError(f"{name}: layer kind {kind} is not supported")

    if pending_pad:
        raise ValueError(f"padding not followed by a convolution: {list(pending_pad)}")
    final = out_of[config["output_layers"][0][0]]
    g.nodes.append(helper.make_node("Identity", [final], ["probabilities"]))
    c, h, w = g.shapes["input"]
    graph = helper.make_graph(
        g.nodes, "image_classifier",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, c, h, w])],
        [helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, [1, g.shapes[final][0]])],
        g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="tollbeck-classifier-convert")
    model.ir_version = 6
    onnx.checker.check_model(model)
    return model


def activation(g, name, kind, out_of):
    if kind == "linear":
        out_of[name] = name
        return
    ops = {"relu": "Relu", "softmax": "Softmax", "sigmoid": "Sigmoid"}
    if kind not in ops:
        raise ValueError(f"{name}: activation {kind}")
    node = helper.make_node(ops[kind], [name], [name + "/act"], **({"axis": 1} if kind == "softmax" else {}))
    g.nodes.append(node)
    g.shapes[name + "/act"] = g.shapes[name]
    out_of[name] = name + "/act"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    topology, manifest, data = read_package(sys.argv[1])
    model = convert(topology, read_weights(manifest, data))
    onnx.save(model, sys.argv[2])


if __name__ == "__main__":
    main()
