// The chart schema compiled ahead of time (validateChart.generate.ts).
export interface SchemaViolation {
  instancePath: string;
  message?: string;
}

export interface CompiledValidator {
  (value: unknown): boolean;
  errors?: SchemaViolation[] | null;
}

export const validate: CompiledValidator;
export default validate;
