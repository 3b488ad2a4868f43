-- register_take no longer tells another user's take id (of any band) from an unknown one: such
-- an id runs through the checks of a new take, and only an otherwise valid registration learns
-- that the id is taken. As before otherwise.
create or replace function public.register_take(
  p_id uuid, p_session uuid, p_line text, p_samples bigint, p_start bigint, p_latency bigint,
  p_bytes bigint,
  out upload_complete boolean, out storage_path text
)
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
  v_take public.takes;
  v_line jsonb;
  v_attempt integer;
  v_duration_ms bigint;
begin
  if p_id is null then
    raise exception 'Dem Take fehlt seine Kennung.';
  end if;
  -- Only the caller's own takes are looked at here: an id of someone else's take goes the way
  -- of a new one and meets the same checks and sentences as any unknown id.
  select * into v_take from public.takes t where t.id = p_id and t.user_id = v_player.user_id for update;
  if found then
    if v_take.session_id <> v_session.id
       or v_take.line_id is distinct from p_line or v_take.duration_samples is distinct from p_samples
       or v_take.size_bytes is distinct from p_bytes then
      raise exception 'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.';
    end if;
    if v_take.upload_complete and v_session.status = 'recording'
       and not private.take_file_present(v_take) then
      perform private.reopen_take(v_take);
      v_take.upload_complete := false;
    end if;
    -- An unfinished upload may only continue while the session records.
    if not v_take.upload_complete then
      perform public.require_status(v_session, 'recording');
    end if;
    upload_complete := v_take.upload_complete;
    storage_path := v_take.storage_path;
    return;
  end if;

  perform public.require_status(v_session, 'recording');
  select l into v_line
  from public.session_charts c, jsonb_array_elements(c.chart -> 'lines') l
  where c.session_id = v_session.id and l ->> 'id' = p_line;
  if v_line is null then
    raise exception 'Diese Zeile gibt es im Chart der Session nicht.';
  end if;
  if not (v_line -> 'singers') ? v_player.part then
    raise exception 'Diese Zeile gehört nicht zu deinem Part.';
  end if;
  if p_samples is null or p_samples not between 1 and 17760000 then
    raise exception 'Der Take ist leer oder länger als erlaubt.';
  end if;
  if p_bytes is null or p_bytes <> 68 + 3 * p_samples then
    raise exception 'Die Take-Datei hat nicht die erwartete Größe.';
  end if;
  if p_start is null or p_latency is null or p_latency not between -96000 and 96000 then
    raise exception 'Die Zeitangaben des Takes sind ungültig.';
  end if;
  -- A recorded take starts 250 ms before its line; ten seconds on either side of the song leave
  -- room for any pre-roll and latency, and keep the mixer's sample arithmetic far from overflow.
  select coalesce((c.chart #>> '{song,durationMs}')::bigint, 3600000) into v_duration_ms
  from public.session_charts c where c.session_id = v_session.id;
  if p_start not between -10000 * 48 and (v_duration_ms + 10000) * 48 then
    raise exception 'Der Take liegt außerhalb des Songs.';
  end if;

  select coalesce(max(t.attempt), 0) + 1 into v_attempt from public.takes t
  where t.session_id = v_session.id and t.user_id = v_player.user_id and t.line_id = p_line;
  insert into public.takes (id, session_id, group_id, user_id, line_id, part, attempt,
                            duration_samples, start_sample, latency_samples, size_bytes, storage_path)
  values (p_id, v_session.id, v_session.group_id, v_player.user_id, p_line, v_player.part, v_attempt,
          p_samples, p_start, p_latency, p_bytes,
          v_session.group_id::text || '/' || v_session.id::text || '/' || v_player.user_id::text
            || '/' || p_id::text || '.wav')
  on conflict (id) do nothing
  returning takes.upload_complete, takes.storage_path into upload_complete, storage_path;
  if not found then
    raise exception 'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.';
  end if;
end
$$;
