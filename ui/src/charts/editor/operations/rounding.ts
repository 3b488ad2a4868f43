// The two roundings of chart arithmetic. Math.round already sends halves toward positive
// infinity (2.5 → 3, −2.5 → −2) and is exact where floor(x + 0.5) is not (0.49999999999999994).
export const rounded = (value: number): number => Math.round(value);
export const roundedDown = (value: number): number => Math.floor(value);
