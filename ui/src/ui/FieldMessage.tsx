// A field's check message, below the field and tied to it through aria-describedby.
export function FieldMessage({ id, message }: { id: string; message: string }) {
  if (!message) return null;
  return (
    <p id={id} className="field-message">
      {message}
    </p>
  );
}
